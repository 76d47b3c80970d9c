/*
 * Follows the processor from construction through prepareToPlay and releaseResources. It checks
 * the fresh state, the fixed answers given to the host, and how the host rate picks the engine
 * rate and decimation. The engine is rebuilt, with its tape back at 0, only when the engine rate
 * changes, and a rebuild applies every parameter. A change made while the busy flag is set reaches
 * the engine only at the next rebuild or the next change, and releasing clears the filters but
 * keeps the tape. Tape position is read through readTapePosition, which fails while the engine is
 * busy.
 */
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** Runs the engine for a while so that its tape has moved; a rebuilt engine starts at 0. */
float advanceTape (QuorvelAudioProcessor& processor)
{
    // Silent input is enough, because the tape moves while the default settings run the motor; the
    // check below expects a position above 0.
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);

    // Starting at -1 makes a read that never writes show up as a negative position.
    float position = -1.0f;
    EXPECT_TRUE (processor.readTapePosition (position));
    EXPECT_GT (position, 0.0f);
    return position;
}

float tapePosition (const QuorvelAudioProcessor& processor)
{
    float position = -1.0f;
    EXPECT_TRUE (processor.readTapePosition (position));
    return position;
}
} // namespace

TEST (ProcessorLifecycle, FreshProcessorHasAnUnappliedEngineAt44100)
{
    QuorvelAudioProcessor processor;

    // The processor's engine rate stays 0 until prepareToPlay, even though the engine itself
    // already runs at 44100; that 0 is what makes the first prepare rebuild.
    EXPECT_EQ (processor.getEngineSampleRate(), 0.0f);
    EXPECT_EQ (processor.editorScale, 1.0f);
    EXPECT_FALSE (processor.isEngineBusy());

    auto& engine = ProcessorTestAccess::engine (processor);
    EXPECT_EQ (engine.getSampleRate(), 44100.0f);
    // The engine's own construction values, not the parameters' defaults.
    EXPECT_EQ (engine.getTargets().inputLeft, 0.0f);
    EXPECT_EQ (engine.getTargets().echoLevel, 0.0f);
    EXPECT_FALSE (engine.getTargets().headEnabled[2]);

    // Every parameter starts mapped to its controller from parameterDefinitions, with channel 0
    // and the full 0 to 127 range.
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& mapping = ProcessorTestAccess::midiMappings (processor)[(size_t) i];
        EXPECT_EQ (mapping.controller, parameterDefinitions[i].midiController);
        EXPECT_EQ (mapping.channel, 0);
        EXPECT_EQ (mapping.rangeLow, 0);
        EXPECT_EQ (mapping.rangeHigh, 127);
    }

    float position = -1.0f;
    EXPECT_TRUE (processor.readTapePosition (position));
    EXPECT_EQ (position, 0.0f);
}

TEST (ProcessorLifecycle, FixedAnswers)
{
    QuorvelAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Quorvel");
    EXPECT_EQ (processor.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Every index gives the same name, and setCurrentProgram and changeProgramName leave the
    // single program unchanged.
    EXPECT_EQ (processor.getProgramName (5), "This plugin has no programs.");
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "This plugin has no programs.");
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorLifecycle, EngineRateAndDecimationFollowTheHostRate)
{
    const struct
    {
        double hostRate;
        float engineRate;
        int decimation;
    } cases[] = {
        {22050.0, 44100.0f, -1},
        {32000.0, 44100.0f, -1},
        {44100.0, 44100.0f, 0},
        {48000.0, 48000.0f, 0},
        {64000.0, 44100.0f, 0},
        {88200.0, 44100.0f, 1},
        {96000.0, 48000.0f, 1},
        {96000.5, 44100.0f, 1},
        {144000.0, 44100.0f, 2},
        {176400.0, 44100.0f, 3},
        {192000.0, 48000.0f, 3},
        {352800.0, 44100.0f, 7},
        {384000.0, 48000.0f, 7},
        {768000.0, 44100.0f, 16},
        // Rates no host sends still give a defined count.
        {0.0, 44100.0f, -1},
        {-88200.0, 44100.0f, -3},
        {std::numeric_limits<double>::quiet_NaN(), 44100.0f, -1},
        {std::numeric_limits<double>::infinity(), 44100.0f, std::numeric_limits<int>::max() - 1},
        {1.0e300, 44100.0f, std::numeric_limits<int>::max() - 1},
        {-1.0e300, 44100.0f, std::numeric_limits<int>::min()},
    };

    // Decimation is the whole number of engine frames per host frame, minus one. For example,
    // 176400/44100 = 4 gives 3, 144000/44100 ≈ 3.27 gives 2, and 22050/44100 = 0.5 gives -1. NaN
    // gives -1 and infinite or huge rates saturate near the int limits. In this table 48000 is
    // chosen only for 48000, 96000, 192000 and 384000; every other rate, including 144000, gets
    // 44100.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostRate);
        QuorvelAudioProcessor processor;
        processor.prepareToPlay (c.hostRate, 512);
        EXPECT_EQ (processor.getEngineSampleRate(), c.engineRate);
        EXPECT_EQ (ProcessorTestAccess::engine (processor).getSampleRate(), c.engineRate);
        EXPECT_EQ (processor.getDecimation(), c.decimation);
        EXPECT_FALSE (processor.isEngineBusy());
    }
}

TEST (ProcessorLifecycle, EngineIsRebuiltOnlyWhenTheEngineRateChanges)
{
    QuorvelAudioProcessor processor;

    // Construction left the engine rate at 0, so even 44100 rebuilds and applies everything.
    processor.prepareToPlay (44100.0, 512);
    auto& engine = ProcessorTestAccess::engine (processor);
    EXPECT_EQ (engine.getTargets().inputLeft, 1.0f);
    // motorOn follows Delay On/Off, whose default is 1.
    EXPECT_EQ (engine.getTargets().motorOn, 1.0f);

    const float moved = advanceTape (processor);

    // A new block size at the same rate keeps the engine, so the tape has not moved back.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (tapePosition (processor), moved);

    // 88200 still maps to engine rate 44100, so only the decimation changes and the tape is kept.
    processor.prepareToPlay (88200.0, 256);
    EXPECT_EQ (tapePosition (processor), moved);
    EXPECT_EQ (processor.getDecimation(), 1);

    // A release followed by a prepare at the same engine rate is not a rebuild either.
    processor.releaseResources();
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (tapePosition (processor), moved);
    EXPECT_EQ (processor.getDecimation(), 0);

    // Only a new engine rate rebuilds, which resets the tape to 0.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (tapePosition (processor), 0.0f);
    EXPECT_EQ (ProcessorTestAccess::engine (processor).getSampleRate(), 48000.0f);
}

TEST (ProcessorLifecycle, ReplacementAppliesEveryParameter)
{
    QuorvelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    processor.parameters[Parameter::swell]->setValue (1.0f);
    processor.parameters[Parameter::head1]->setValue (1.0f);
    processor.parameters[Parameter::toneDefeat]->setValue (1.0f);
    processor.parameters[Parameter::delayOn]->setValue (0.0f); // Delay off

    // Host rate 96000 means engine rate 48000, a rebuild. Each target then shows a value set above
    // or a default: swell 1 gives echo level 0.9, repeat's default gives knob squared, head 2
    // stays off and head 3 stays on by default, tone defeat 1 turns the tone filter on, and delay
    // off stops the motor.
    processor.prepareToPlay (96000.0, 512);
    auto& engine = ProcessorTestAccess::engine (processor);
    EXPECT_EQ (engine.getSampleRate(), 48000.0f);
    EXPECT_EQ (engine.getTargets().inputLeft, 1.0f);
    EXPECT_EQ (engine.getTargets().inputRight, 1.0f);
    EXPECT_EQ (engine.getTargets().echoLevel, 0.9f);
    const float knob = 64.0f / 127.0f;
    EXPECT_EQ (engine.getTargets().repeat, knob * knob);
    EXPECT_FLOAT_EQ (engine.getTargets().toneCoefficient, 0.20833333f);
    EXPECT_NEAR (engine.getTargets().speedBase, 0.677559f, 1e-6f);
    EXPECT_TRUE (engine.getTargets().headEnabled[0]);
    EXPECT_FALSE (engine.getTargets().headEnabled[1]);
    EXPECT_TRUE (engine.getTargets().headEnabled[2]);
    EXPECT_EQ (engine.getTargets().toneFilterOn, 1.0f);
    EXPECT_EQ (engine.getTargets().motorOn, 0.0f);
}

TEST (ProcessorLifecycle, ChangeWhileBusyWaitsForTheNextReplacementOrChange)
{
    QuorvelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    auto& engine = ProcessorTestAccess::engine (processor);
    const float before = engine.getTargets().echoLevel;

    // While busy, setValue stores the value but leaves the engine alone.
    ProcessorTestAccess::setBusy (processor, true);
    processor.parameters[Parameter::swell]->setValue (0.3f);
    ProcessorTestAccess::setBusy (processor, false);

    EXPECT_EQ (processor.parameters[Parameter::swell]->getValue(), 0.3f);
    EXPECT_EQ (engine.getTargets().echoLevel, before);

    // The rebuild at the new rate applies the value stored while busy.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (ProcessorTestAccess::engine (processor).getTargets().echoLevel, 0.3f * 0.9f);

    ProcessorTestAccess::setBusy (processor, true);
    processor.parameters[Parameter::swell]->setValue (0.6f);
    ProcessorTestAccess::setBusy (processor, false);
    // Setting the same value again once the busy flag is clear reaches the engine without a
    // rebuild.
    processor.parameters[Parameter::swell]->setValue (0.6f);
    EXPECT_EQ (ProcessorTestAccess::engine (processor).getTargets().echoLevel, 0.6f * 0.9f);
}

TEST (ProcessorLifecycle, ReadTapePositionLeavesPositionAloneWhileBusy)
{
    QuorvelAudioProcessor processor;
    ProcessorTestAccess::setBusy (processor, true);
    float position = 0.75f;
    // A refused read leaves the caller's variable as it was, so a caller that ignores the result
    // keeps its old value.
    EXPECT_FALSE (processor.readTapePosition (position));
    EXPECT_EQ (position, 0.75f);
    ProcessorTestAccess::setBusy (processor, false);
}

TEST (ProcessorLifecycle, ReleaseResourcesClearsFiltersAndKeepsTheTape)
{
    // Three seeded processors hear the same: one is released, one has its engine's filters
    // cleared directly, one goes on as it is.
    struct Run
    {
        QuorvelAudioProcessor processor;
        juce::AudioBuffer<float> buffer{2, 2 * 44100};
        juce::MidiBuffer midi;

        Run()
        {
            processor.prepareToPlay (44100.0, 512);
            // Seeding all three engines alike makes their random dropouts and speed wander
            // identical, so their outputs can be compared sample for sample.
            ProcessorTestAccess::useSeededEngine (processor, 5u);
            processor.parameters[Parameter::toneDefeat]->setValue (1.0f); // run the tone filter too

            // Long enough for the first echoes to reach the filters.
            fillChannel (buffer, 0, 0.5f);
            fillChannel (buffer, 1, -0.25f);
            processor.processBlock (buffer, midi);
        }

        std::vector<float> playOn()
        {
            // Same rate, so this prepare keeps the engine and only what releaseResources did
            // differs between the runs.
            processor.prepareToPlay (44100.0, 512);
            juce::AudioBuffer<float> more (2, 4096);
            fillChannel (more, 0, 0.1f);
            fillChannel (more, 1, 0.1f);
            processor.processBlock (more, midi);
            return channelSamples (more, 0);
        }
    };

    Run released, clearedDirectly, untouched;
    const float position = tapePosition (released.processor);

    released.processor.releaseResources();
    EXPECT_FALSE (released.processor.isEngineBusy());
    EXPECT_EQ (tapePosition (released.processor), position);
    EXPECT_EQ (released.processor.getEngineSampleRate(), 44100.0f);
    ProcessorTestAccess::engine (clearedDirectly.processor).resetFilterStates();

    const auto afterRelease = released.playOn();
    // Matching the engine whose filters were cleared directly shows that release reset the filter
    // states. Differing from the untouched run shows that those states still mattered.
    EXPECT_EQ (afterRelease, clearedDirectly.playOn());
    EXPECT_NE (afterRelease, untouched.playOn());
}
