// Hosts the built Quorvel.vst3 in this process through JUCE's VST3 hosting, as a plug-in host
// does: what the host sees of parameters and layouts, the sound at 48 kHz, saved state and MIDI.
#include "JuceVst3Host.h"
#include "ParameterDefinitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using JuceVst3Host::layout;
using JuceVst3Host::stateOf;

// The rate that the delay predictions below are in samples of; createInstance and process use it
// and blockSize for every instance.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// One row of what a host should list: the parameter's name and its default on the 0 to 1 scale a
// host sees.
struct ParameterCase
{
    const char* name;
    float defaultValue;
};

/** What a host lists: the effect's parameters in the table's order, then the wrapper's bypass. */
std::vector<ParameterCase> hostParameters()
{
    // Filled from the table with each default passed through normalisedDefault, so a change to the
    // table moves the expectations with it.
    std::vector<ParameterCase> cases;
    for (const auto& row : parameterDefinitions)
        cases.push_back ({row.name, normalisedDefault (row)});
    // The wrapper's bypass comes last and starts off, so the list holds one entry more than the
    // effect has parameters.
    cases.push_back ({"Bypass", 0.0f});
    return cases;
}

// Built once before any test runs; indices into it line up with the instance's parameter indices.
const std::vector<ParameterCase> expectedParameters = hostParameters();
constexpr int numEffectParameters = numParameters;
constexpr int speedIndex = Parameter::speed;

class Vst3Host : public ::testing::Test
{
protected:
    // Scans once for the whole suite; every test creates its instances from the one shared
    // description.
    static void SetUpTestSuite()
    {
        const auto found = JuceVst3Host::scan();
        // The message says scan finds nothing unless exactly one plug-in is in the file.
        ASSERT_TRUE (found.has_value())
            << "not exactly one plug-in in " << JuceVst3Host::pluginFile().getFullPathName();
        description = *found;
    }

    // The instance comes back unprepared; a test that processes audio calls prepareToPlay first,
    // and one that sets a layout does so before that.
    static std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        return JuceVst3Host::createInstance (description, sampleRate, blockSize);
    }

    // Runs blocks of the given input through the instance; returns the left output.
    static std::vector<float> process (juce::AudioPluginInstance& instance, const std::vector<float>& input,
                                       juce::MidiBuffer firstBlockMidi = {})
    {
        // The same input goes to every output channel, so mono and stereo instances both get it.
        const int channels = instance.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (channels, blockSize);
        std::vector<float> output;
        output.reserve (input.size());

        // For example, 1.2 s at 48 kHz is 57600 samples: 112 full blocks of 512 and a last block
        // of 256.
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const auto count = static_cast<int> (std::min<size_t> (blockSize, input.size() - start));
            // Shrinks the buffer for a short last block without freeing its memory, so the
            // instance never sees more frames than remain.
            buffer.setSize (channels, count, false, false, true);
            for (int channel = 0; channel < channels; ++channel)
                buffer.copyFrom (channel, 0, input.data() + start, count);

            juce::MidiBuffer midi;
            // Only the first block gets the caller's events; swapWith moves them out, and later
            // blocks get an empty buffer.
            if (start == 0)
                midi.swapWith (firstBlockMidi);

            instance.processBlock (buffer, midi);
            // Only the left channel is kept, and only the count frames that this block carried.
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
        }

        return output;
    }

    // Shared by all tests in the suite and set only by SetUpTestSuite.
    static inline juce::PluginDescription description;
};

TEST_F (Vst3Host, DescribesThePlugIn)
{
    EXPECT_EQ (description.name, "Quorvel");
    EXPECT_EQ (description.manufacturerName, "Harrowdene");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx|Delay|Mono|Stereo");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
}

TEST_F (Vst3Host, ParametersInOrderWithNamesAndDefaults)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    // At least, not exactly: the wrapper may add parameters after the effect's own and its bypass.
    ASSERT_GE (parameters.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
    {
        SCOPED_TRACE (expectedParameters[i].name);
        EXPECT_EQ (parameters[i]->getName (128), expectedParameters[i].name);
        EXPECT_FLOAT_EQ (parameters[i]->getDefaultValue(), expectedParameters[i].defaultValue);
        EXPECT_FLOAT_EQ (parameters[i]->getValue(), expectedParameters[i].defaultValue);
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }

    // Whatever follows are the wrapper's MIDI-controller stand-ins, which hosts must not offer
    // for automation.
    for (int i = (int) std::size (expectedParameters); i < parameters.size(); ++i)
        ASSERT_FALSE (parameters[i]->isAutomatable()) << parameters[i]->getName (128);
}

TEST_F (Vst3Host, AcceptsMonoAndStereoPairsOnly)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const struct
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    } cases[] = {
        {mono, mono, true},
        {stereo, stereo, true},
        {mono, stereo, false},
        {stereo, mono, false},
        {juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " in, " + c.out.getDescription() + " out").toStdString());
        // Only matching mono or matching stereo pairs are accepted; mixed widths and three
        // channels are not.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted);
    }

    // After the check, a real change to mono must take, giving one channel each way.
    EXPECT_TRUE (instance->setBusesLayout (layout (mono, mono)));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
}

TEST_F (Vst3Host, ImpulseComesBackFromHeadThreeAfterThePredictedDelay)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    // Stereo here, so process feeds the impulse to both channels and reads the left.
    ASSERT_TRUE (instance->setBusesLayout (JuceVst3Host::stereoLayout()));
    instance->prepareToPlay (sampleRate, blockSize);

    // The tape starts slow and takes a few seconds to reach its set speed.
    process (*instance, std::vector<float> (static_cast<size_t> (sampleRate * 8.0), 0.0f));
    // The noise floor comes from one second of silence after the eight seconds of spin-up, at the
    // tape's set speed.
    const auto noise = process (*instance, std::vector<float> (static_cast<size_t> (sampleRate), 0.0f));

    std::vector<float> impulse (static_cast<size_t> (sampleRate * 1.2), 0.0f);
    // A single full-scale sample at the first frame, so output indices are delays in samples.
    impulse[0] = 1.0f;
    const auto output = process (*instance, impulse);
    instance->releaseResources();

    double noisePower = 0.0;
    for (auto s : noise)
        noisePower += double (s) * double (s);
    // RMS of the noise second: the echo must stand 20 times above it, not just above zero.
    const auto noiseRms = std::sqrt (noisePower / double (noise.size()));

    // The dry path at full input gain.
    EXPECT_NEAR (output[0], 1.0f, 0.01f);

    // Head 3 trails the record head by 43537 tape steps at this rate, and the tape moves five
    // times the speed in steps per sample: 0.677559 at the default speed setting.
    const double expectedDelay = 43537.0 / (5.0 * 0.677559);
    // Expected delay is 43537 / 3.387795, about 12851 samples or 0.268 s; the search runs from
    // about 10280 to 15421, and 2% allows about 257 samples.
    const auto first = static_cast<size_t> (expectedDelay * 0.8);
    const auto last = static_cast<size_t> (expectedDelay * 1.2);
    const auto peak = std::max_element (output.begin() + (long) first, output.begin() + (long) last,
                                        [] (float a, float b) { return std::abs (a) < std::abs (b); });
    const auto delay = static_cast<double> (peak - output.begin());

    EXPECT_NEAR (delay, expectedDelay, expectedDelay * 0.02);
    EXPECT_GT (std::abs (*peak), 20.0 * noiseRms);

    // Heads 1 and 2 are off: nothing stands out where their echoes would be.
    for (const double silentHeadSteps : {17137.0, 28716.0})
    {
        // Head 1 lands near sample 5058 and head 2 near 8476; each is checked within 300 samples
        // either side.
        const auto at = static_cast<size_t> (silentHeadSteps / (5.0 * 0.677559));
        const auto strongest =
            std::max_element (output.begin() + (long) (at - 300), output.begin() + (long) (at + 300),
                              [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_LT (std::abs (*strongest), std::abs (*peak) * 0.1f) << "echo near sample " << at;
    }
}

TEST_F (Vst3Host, SavedStateRestoresEveryParameterInANewInstance)
{
    // Exact comparison on restore: the values include both ends of the range and ones with more
    // digits than a float holds, which must still round-trip bit for bit.
    const float values[numEffectParameters] = {0.123456789f, 0.25f, 0.0f, 1.0f, 0.3333333f, 0.87654321f,
                                               1.0f,         1.0f,  0.0f, 1.0f, 0.0f};
    juce::MemoryBlock state;
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        for (int i = 0; i < numEffectParameters; ++i)
            instance->getParameters()[i]->setValueNotifyingHost (values[i]);
        // One block is processed so the values set through the host have passed through the
        // running instance before the state is taken.
        process (*instance, std::vector<float> (blockSize, 0.0f));
        instance->releaseResources();
        state = stateOf (*instance);
    }

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    // The new instance is never prepared; restoring state alone must set its parameters.
    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < numEffectParameters; ++i)
        EXPECT_EQ (restored->getParameters()[i]->getValue(), values[i]) << expectedParameters[i].name;
}

TEST_F (Vst3Host, MidiControllerMovesItsParameter)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    // Controller 91 on channel 3 moves Speed.
    juce::MidiBuffer midi;
    // JUCE numbers channels from 1; the event sits at the first sample of the first block.
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 91, 100), 0);
    process (*instance, std::vector<float> (blockSize * 4, 0.0f), midi);
    instance->releaseResources();

    // The host's view of the instance does not follow changes that the plug-in makes itself, so
    // the value is read back through the state the plug-in saves.
    const auto state = stateOf (*instance);
    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto& parameters = restored->getParameters();
    // Value 100 of 127 maps linearly, about 0.7874, compared exactly.
    EXPECT_EQ (parameters[speedIndex]->getValue(), 100.0f / 127.0f);
    for (int i = 0; i < numEffectParameters; ++i)
    {
        if (i != speedIndex)
        {
            EXPECT_EQ (parameters[i]->getValue(), expectedParameters[i].defaultValue)
                << expectedParameters[i].name;
        }
    }
}

TEST_F (Vst3Host, OpensTheResizableEditorInItsWindow)
{
    // Without a DISPLAY variable there is nowhere to show a window, so the test is skipped
    // wherever it runs.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);
    ASSERT_TRUE (instance->hasEditor());

    {
        // The unique_ptr owns the editor; the inner scope ends its life before releaseResources.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // The panel's own size, 879 by 646, before any host request.
        EXPECT_EQ (editor->getWidth(), 879);
        EXPECT_EQ (editor->getHeight(), 646);

        editor->addToDesktop (0);
        editor->setVisible (true);
        // The dispatch loop gives the window time to appear; isShowing is only true once it is on
        // the desktop and visible.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        EXPECT_TRUE (editor->isShowing());

        // The view takes sizes from the host within its limits, at the panel's aspect ratio (JUCE's
        // constrainer may round a pixel either way at the limits).
        const struct
        {
            int askedWidth, askedHeight, width, height;
        } sizes[] = {{966, 710, 966, 710}, {2000, 1500, 1142, 839}, {400, 300, 615, 452}};

        for (const auto& size : sizes)
        {
            editor->setSize (size.askedWidth, size.askedHeight);
            // Each resize is given 200 ms of the message loop before the size is read back.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            EXPECT_NEAR (editor->getWidth(), size.width, 1) << size.askedWidth;
            EXPECT_NEAR (editor->getHeight(), size.height, 1) << size.askedWidth;
        }
    }

    instance->releaseResources();
}

} // namespace
