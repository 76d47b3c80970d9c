// Starts the built standalone program on the test's X display, without any sound card, and
// checks what it leaves in its settings file when the user closes its window.
#include "ParameterDefinitions.h"
#include "StandaloneProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
class Standalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "the standalone program needs an X display (run the suite under xvfb-run)";
    }

    // Runs the program until its window shows, then closes the window; true if it ended cleanly.
    void runOnce()
    {
        ASSERT_TRUE (program.start());
        ASSERT_TRUE (program.waitForWindow()) << "no window titled Quorvel\n" << program.getLog();
        // Still there a moment later: opening no audio device did not bring it down.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        ASSERT_TRUE (program.getProcess().isRunning()) << program.getLog();

        const auto exitCode = program.closeAndWait();
        ASSERT_TRUE (exitCode.has_value()) << "did not end after its window was closed\n" << program.getLog();
        EXPECT_EQ (*exitCode, 0) << program.getLog();
    }

    static juce::MemoryBlock decodeFilterState (const juce::String& text)
    {
        juce::MemoryBlock chunk;
        EXPECT_TRUE (chunk.fromBase64Encoding (text)) << text;
        return chunk;
    }

    StandaloneProgram program;
};

TEST_F (Standalone, FirstStartKeepsDefaultStateAndMutedInputInItsSettings)
{
    ASSERT_FALSE (program.getSettingsFile().exists());
    runOnce();

    ASSERT_TRUE (program.getSettingsFile().existsAsFile());
    auto settings = program.openSettings();

    // JUCE's own memory-block text: the byte count and a full stop, then six bits a character.
    const auto filterState = settings->getValue ("filterState");
    EXPECT_TRUE (filterState.startsWith ("856.")) << filterState;

    const auto chunk = decodeFilterState (filterState);
    EXPECT_EQ (chunk.getSize(), 856u);
    EXPECT_EQ (chunk, makeDefaultStateChunk());
    const uint8_t header[] = {0x56, 0x43, 0x32, 0x21, 0x4F, 0x03, 0x00, 0x00};
    ASSERT_GE (chunk.getSize(), sizeof (header));
    EXPECT_EQ (std::memcmp (chunk.getData(), header, sizeof (header)), 0);

    // A feedback loop is possible with one input and one output, so input starts muted.
    ASSERT_TRUE (settings->containsKey ("shouldMuteInput"));
    EXPECT_TRUE (settings->getBoolValue ("shouldMuteInput", false));

    EXPECT_TRUE (settings->containsKey ("audioSetup"));
    EXPECT_TRUE (settings->containsKey ("windowX"));
    EXPECT_TRUE (settings->containsKey ("windowY"));
    EXPECT_FALSE (settings->containsKey ("lastStateFile"));
}

TEST_F (Standalone, StateInItsSettingsIsRestoredAtStartAndWrittenBackAtQuit)
{
    juce::MemoryBlock changedChunk;
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        const auto& parameters = processor->getParameters();
        ASSERT_EQ (parameters.size(), numParameters);
        parameters[Parameter::head2]->setValue (1.0f);
        parameters[Parameter::speed]->setValue (0.25f);
        processor->getStateInformation (changedChunk);
    }
    ASSERT_NE (changedChunk, makeDefaultStateChunk());

    {
        auto settings = program.openSettings();
        settings->setValue ("filterState", changedChunk.toBase64Encoding());
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    runOnce();

    auto settings = program.openSettings();
    EXPECT_EQ (decodeFilterState (settings->getValue ("filterState")), changedChunk);
}

// The signals that ask a program to end: a logout or `kill`, Ctrl+C in its terminal, the terminal
// closed; also while the program shows a notice. Each ends it as its close button does.
TEST_F (Standalone, QuitSignalsEndTheProgramAsACloseDoes)
{
    // Head 1 alone, switched on: the program fills in the other parameters, so what it saves at
    // quit differs from what it read, and shows that it saved the state it ran with.
    juce::XmlElement head1Only ("NuvPRESET");
    auto* head1 = head1Only.createNewChildElement ("PARAM");
    head1->setAttribute ("ID", parameterDefinitions[Parameter::head1].id);
    head1->setAttribute ("ValueFloat", 1.0);
    juce::MemoryBlock head1OnlyChunk;
    juce::AudioProcessor::copyXmlToBinary (head1Only, head1OnlyChunk);

    juce::MemoryBlock head1OnChunk;
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        processor->getParameters()[Parameter::head1]->setValue (1.0f);
        processor->getStateInformation (head1OnChunk);
    }

    const struct
    {
        int signalNumber;
        bool whileNoticeShows;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (strsignal (c.signalNumber)) +
                      (c.whileNoticeShows ? ", notice showing" : ""));
        StandaloneProgram instance;
        {
            auto settings = instance.openSettings();
            // Five zero bytes are no saved state: the file is moved aside with a notice, defaults used.
            settings->setValue ("filterState", c.whileNoticeShows ? juce::String ("5.AAAAAAA")
                                                                  : head1OnlyChunk.toBase64Encoding());
            ASSERT_TRUE (settings->saveIfNeeded());
        }

        ASSERT_TRUE (instance.start());
        ASSERT_TRUE (instance.waitForWindow()) << instance.getLog();
        if (c.whileNoticeShows)
        {
            ASSERT_TRUE (instance.waitForOtherWindow ("Quorvel settings", std::chrono::seconds (10)))
                << instance.getLog();
        }

        instance.getProcess().sendSignal (c.signalNumber);
        const auto exitCode = instance.getProcess().waitForExit (std::chrono::seconds (2));
        ASSERT_TRUE (exitCode.has_value()) << "still running 2 s after the signal\n" << instance.getLog();
        EXPECT_EQ (*exitCode, 0) << instance.getLog();

        auto settings = instance.openSettings();
        EXPECT_TRUE (settings->containsKey ("windowX"));
        EXPECT_EQ (decodeFilterState (settings->getValue ("filterState")),
                   c.whileNoticeShows ? makeDefaultStateChunk() : head1OnChunk);
    }
}

TEST_F (Standalone, SeveralInstancesRunAtOnce)
{
    StandaloneProgram second;
    ASSERT_TRUE (program.start());
    ASSERT_TRUE (second.start());

    EXPECT_TRUE (program.waitForWindow()) << program.getLog();
    EXPECT_TRUE (second.waitForWindow()) << second.getLog();

    for (auto* instance : {&program, &second})
    {
        const auto exitCode = instance->closeAndWait();
        ASSERT_TRUE (exitCode.has_value());
        EXPECT_EQ (*exitCode, 0) << instance->getLog();
    }
}

} // namespace
