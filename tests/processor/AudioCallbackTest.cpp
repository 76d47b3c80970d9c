#include "OutputLimiter.h"
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int blockSize = 256;

/** A fresh processor prepared with the given layout, run over one block whose input channels
    hold constant values. Frames early in a block come before the first echo, so what they hold
    depends only on the inputs and the layout. */
juce::AudioBuffer<float> runBlock (int ins, int outs, std::vector<float> channelValues, double rate = 44100.0)
{
    QuorvelAudioProcessor processor;
    prepare (processor, rate, ins, outs, blockSize);

    juce::AudioBuffer<float> buffer ((int) channelValues.size(), blockSize);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        fillChannel (buffer, channel, channelValues[(size_t) channel]);

    processReproducibly (processor, buffer);
    return buffer;
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return std::isfinite (x); });
}
} // namespace

TEST (OutputLimiter, MatchesTheWrittenFormulaHeldWithinFullScale)
{
    const struct
    {
        float in, out;
    } cases[] = {
        {1.5f, 1.0f},
        {-3.0f, -1.0f},
        {0.25f, 0.25f},
        {1e-9f, 0.0f},
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {-1.0f, -1.0f},
        {0x1p-25f, 0.0f},
        // Inside the range, values are rounded to multiples of 2^-25.
        {0x1.8p-25f, 0x1p-25f},
        {0x1.4p-24f, 0x1.8p-24f},
        // Just beyond the range the result may fall short of 1.
        {1.0f + 0x1p-23f, 0x1.fffffep-1f},
        {1.0f + 0x1p-22f, 1.0f},
        // Where the rounding overshoots 1 the result is held at 1.
        {3.0000007f, 1.0f},
        {16777218.0f, 1.0f},
        {-16777218.0f, -1.0f},
        // Far beyond the range the formula gives 0, and so does the limiter.
        {1.0e8f, 0.0f},
        {-3.0e38f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };

    for (const auto& c : cases)
        EXPECT_EQ (limitOutputSample (c.in), c.out) << c.in;
}

TEST (AudioCallback, MonoFeedsTheEngineTheLeftSampleTwice)
{
    const auto mono = runBlock (1, 1, {0.5f});
    const auto stereo = runBlock (2, 2, {0.5f, 0.5f});

    EXPECT_EQ (mono.getNumChannels(), 1);
    EXPECT_EQ (channelSamples (mono, 0), channelSamples (stereo, 0));
    EXPECT_NE (channelSamples (mono, 0), std::vector<float> (blockSize, 0.5f));
}

TEST (AudioCallback, StereoWritesBothOutputs)
{
    const auto stereo = runBlock (2, 2, {0.5f, -0.25f});
    const auto reference = runBlock (2, 2, {0.5f, 0.5f});

    // Before the first echo the left output does not depend on the right input.
    EXPECT_EQ (channelSamples (stereo, 0), channelSamples (reference, 0));
    EXPECT_NE (channelSamples (stereo, 1), channelSamples (reference, 1));
    EXPECT_NE (channelSamples (stereo, 1), std::vector<float> (blockSize, -0.25f));
    EXPECT_LT (stereo.getSample (1, blockSize - 1), 0.0f);
    EXPECT_GT (stereo.getSample (0, blockSize - 1), 0.0f);
}

TEST (AudioCallback, NoInputsFeedTheEngineSilenceOnBothOutputs)
{
    const auto noInputs = runBlock (0, 2, {0.7f, -0.7f});
    const auto silentInputs = runBlock (2, 2, {0.0f, 0.0f});

    EXPECT_EQ (channelSamples (noInputs, 0), channelSamples (silentInputs, 0));
    EXPECT_EQ (channelSamples (noInputs, 1), channelSamples (silentInputs, 1));
    EXPECT_EQ (channelSamples (noInputs, 0), channelSamples (noInputs, 1));
}

TEST (AudioCallback, MoreThanTwoChannelsUseChannelZeroOnly)
{
    // Three inputs: right comes from channel 0, so both outputs match whatever channel 1 holds.
    const auto threeIn = runBlock (3, 2, {0.5f, -0.9f, 0.3f});
    const auto reference = runBlock (2, 2, {0.5f, 0.5f});
    EXPECT_EQ (channelSamples (threeIn, 0), channelSamples (reference, 0));
    EXPECT_EQ (channelSamples (threeIn, 1), channelSamples (reference, 1));
    EXPECT_EQ (channelSamples (threeIn, 2), std::vector<float> (blockSize, 0.3f));

    // Three outputs: only channel 0 is written; the others keep their input or are cleared.
    const auto threeOut = runBlock (2, 3, {0.5f, -0.9f, 0.3f});
    EXPECT_EQ (channelSamples (threeOut, 1), std::vector<float> (blockSize, -0.9f));
    EXPECT_EQ (channelSamples (threeOut, 2), std::vector<float> (blockSize, 0.0f));
    EXPECT_NE (channelSamples (threeOut, 0), std::vector<float> (blockSize, 0.5f));
}

TEST (AudioCallback, HighRatesStepTheEngineOncePerPeriodAcrossBlocks)
{
    const struct
    {
        double rate;
        int blockSize, blocks, engineSteps;
    } cases[] = {{96000.0, 5, 3, 7}, {192000.0, 3, 4, 3}, {88200.0, 1, 9, 4}, {44100.0, 5, 3, 15}};

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        prepare (processor, c.rate, 2, 2, c.blockSize);

        for (int block = 0; block < c.blocks; ++block)
        {
            juce::AudioBuffer<float> buffer (2, c.blockSize);
            fillChannel (buffer, 0, 0.5f);
            fillChannel (buffer, 1, -0.5f);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        // The left gain glides one step toward its target per engine step, and on these first
        // steps every step gives a new value.
        TapeEngine reference (ProcessorTestAccess::engine (processor).getSampleRate(), 1u);
        reference.setInputLeft (1.0f);
        for (int step = 0; step < c.engineSteps; ++step)
        {
            float left = 0.0f, right = 0.0f;
            reference.process (&left, &right);
        }
        EXPECT_EQ (ProcessorTestAccess::engine (processor).getLeftGain(), reference.getLeftGain()) << c.rate;
    }
}

TEST (AudioCallback, BusyProcessorSilencesEveryFrame)
{
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        QuorvelAudioProcessor processor;
        prepare (processor, rate, 2, 2, 64);

        juce::AudioBuffer<float> buffer (2, 64);
        fillChannel (buffer, 0, 0.5f);
        fillChannel (buffer, 1, 0.25f);
        juce::MidiBuffer midi;

        ProcessorTestAccess::setBusy (processor, true);
        processor.processBlock (buffer, midi);
        ProcessorTestAccess::setBusy (processor, false);

        EXPECT_EQ (channelSamples (buffer, 0), std::vector<float> (64, 0.0f)) << rate;
        EXPECT_EQ (channelSamples (buffer, 1), std::vector<float> (64, 0.0f)) << rate;
    }
}

TEST (AudioCallback, OutputOfProcessedFramesIsLimited)
{
    const auto loud = runBlock (2, 2, {100.0f, -100.0f});

    for (int frame = 0; frame < blockSize; ++frame)
    {
        EXPECT_LE (std::abs (loud.getSample (0, frame)), 1.0f);
        EXPECT_LE (std::abs (loud.getSample (1, frame)), 1.0f);
    }

    EXPECT_NEAR (loud.getSample (0, blockSize - 1), 1.0f, 1e-6f);
    EXPECT_NEAR (loud.getSample (1, blockSize - 1), -1.0f, 1e-6f);
}

TEST (AudioCallback, NonFiniteInputIsSilenceToTheEngine)
{
    QuorvelAudioProcessor processor;
    prepare (processor, 44100.0, 2, 2, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 7, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 9, -std::numeric_limits<float>::infinity());
    processReproducibly (processor, buffer);

    const auto silent = runBlock (2, 2, {0.0f, 0.0f});
    EXPECT_EQ (channelSamples (buffer, 0), channelSamples (silent, 0));
    EXPECT_EQ (channelSamples (buffer, 1), channelSamples (silent, 1));

    // The tape stays clean: long after the bad samples, the output is still finite.
    for (int block = 0; block < 200; ++block)
    {
        fillChannel (buffer, 0, 0.1f);
        fillChannel (buffer, 1, 0.1f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (channelSamples (buffer, 0)));
    }
}

TEST (AudioCallback, MidiIsAppliedBeforeTheFirstFrameAndNotPassedOn)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, 0), 10);   // Input Left
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 9, 0), 20);   // Input Right
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 30); // Swell
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 40);

    QuorvelAudioProcessor withMidi;
    prepare (withMidi, 44100.0, 2, 2, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    fillChannel (buffer, 0, 1.0f);
    fillChannel (buffer, 1, 1.0f);
    processReproducibly (withMidi, buffer, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (withMidi.parameters[Parameter::inputLeft]->getValue(), 0.0f);
    EXPECT_EQ (withMidi.parameters[Parameter::inputRight]->getValue(), 0.0f);
    EXPECT_EQ (withMidi.parameters[Parameter::swell]->getValue(), 1.0f);

    // With the input gains already gliding toward 0 at frame 0, the dry signal is far weaker
    // from the first frame on than without the controllers.
    const auto without = runBlock (2, 2, {1.0f, 1.0f});
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_LT (std::abs (buffer.getSample (0, frame)), 0.1f * std::abs (without.getSample (0, frame)))
            << frame;
}

TEST (AudioCallback, EmptyBlockStillHandlesItsMidi)
{
    QuorvelAudioProcessor processor;
    prepare (processor, 44100.0);

    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (4, 92, 127), 0);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.parameters[Parameter::repeat]->getValue(), 1.0f);
    EXPECT_TRUE (midi.isEmpty());
}
