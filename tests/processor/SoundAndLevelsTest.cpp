// What a hostile host, a damaged preset or a careless user can do to the sound: values far
// outside 0 to 1, samples near the float range, host rates of twice the engine rate and more in
// blocks of any size, states loaded while playing. The output stays finite and within [-1, 1],
// and the engine comes back to its idle level.
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
constexpr float floatMax = std::numeric_limits<float>::max();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// With the defaults and a silent input the engine plays its hiss and hum echo at about 4e-4.
constexpr float idlePeakLimit = 6.0e-4f;

struct Output
{
    std::vector<float> left, right;
};

using InputSignal = std::function<float (int64_t frame)>;
using BlockAction = std::function<void (QuorvelAudioProcessor&, int64_t firstFrame)>;

/** Runs the processor over the given number of frames, in blocks of blockSize, with the same
    input on both channels; beforeBlock may set parameters or load a state. */
Output run (QuorvelAudioProcessor& processor, int64_t frames, int blockSize, const InputSignal& input,
            const BlockAction& beforeBlock = {})
{
    Output out;
    out.left.reserve ((size_t) frames);
    out.right.reserve ((size_t) frames);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int64_t start = 0; start < frames; start += blockSize)
    {
        const auto count = (int) std::min<int64_t> (blockSize, frames - start);
        buffer.setSize (2, count, false, false, true);

        for (int frame = 0; frame < count; ++frame)
        {
            const float sample = input (start + frame);
            buffer.setSample (0, frame, sample);
            buffer.setSample (1, frame, sample);
        }

        if (beforeBlock)
            beforeBlock (processor, start);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + count);
    }

    return out;
}

int64_t framesFor (double rate, double seconds)
{
    return (int64_t) (rate * seconds);
}

float silence (int64_t)
{
    return 0.0f;
}

InputSignal noise (float level, unsigned seed = 7)
{
    auto random = std::make_shared<std::minstd_rand> (seed);
    return [random, level] (int64_t)
    { return level * (2.0f * (float) (*random)() / (float) std::minstd_rand::max() - 1.0f); };
}

/** The first frame whose sample is not finite or lies beyond full scale, or -1. */
int64_t firstFrameOutOfBounds (const Output& out)
{
    for (size_t i = 0; i < out.left.size(); ++i)
        if (!(std::abs (out.left[i]) <= 1.0f && std::abs (out.right[i]) <= 1.0f))
            return (int64_t) i;

    return -1;
}

float peak (const std::vector<float>& samples, size_t from = 0)
{
    float result = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        result = std::max (result, std::abs (samples[i]));
    return result;
}

juce::MemoryBlock stateChunk (const juce::String& paramsXml)
{
    juce::MemoryBlock chunk;
    const auto xml = juce::parseXML ("<NuvPRESET>" + paramsXml + "</NuvPRESET>");
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    return chunk;
}

juce::String param (const char* id, const char* value)
{
    return juce::String ("<PARAM ID=\"") + id + "\" ValueFloat=\"" + value + "\"/>";
}

juce::MemoryBlock defaultState()
{
    QuorvelAudioProcessor fresh;
    juce::MemoryBlock chunk;
    fresh.getStateInformation (chunk);
    return chunk;
}

void load (QuorvelAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

/** Abuses a prepared processor for two seconds, then loads the default state and plays silence:
    every output frame stays finite and within full scale, and four seconds later the output is
    back at its idle level and the tape at its default speed. */
void expectRecovery (double rate, const BlockAction& abuse, const InputSignal& abusiveInput)
{
    QuorvelAudioProcessor processor;
    prepare (processor, rate, 2, 2, 512);

    const auto during = run (processor, framesFor (rate, 2.0), 512, abusiveInput, abuse);
    EXPECT_EQ (firstFrameOutOfBounds (during), -1) << "while abused";

    load (processor, defaultState());
    const auto after = run (processor, framesFor (rate, 5.0), 512, silence);
    EXPECT_EQ (firstFrameOutOfBounds (after), -1) << "after";
    EXPECT_LE (peak (after.left, (size_t) framesFor (rate, 4.0)), idlePeakLimit);
    EXPECT_NEAR (ProcessorTestAccess::engine (processor).getTapeSpeed(), 64.0f / 127.0f * 0.65f + 0.35f,
                 0.01f);
}
} // namespace

TEST (SoundAndLevels, IdleLevelWithTheDefaultsAndSilence)
{
    QuorvelAudioProcessor processor;
    prepare (processor, 48000.0);
    const auto out = run (processor, framesFor (48000.0, 8.0), 512, silence);
    const float idle = peak (out.left, (size_t) framesFor (48000.0, 4.0));
    EXPECT_GT (idle, 1.0e-4f);
    EXPECT_LE (idle, idlePeakLimit);
}

TEST (SoundAndLevels, ValuesFarOutsideTheRangeNeverBreakTheEngine)
{
    enum Path
    {
        host,
        state
    };

    const struct
    {
        Parameter::Index index;
        const char* value;
        Path path;
    } cases[] = {
        {Parameter::tone, "1.5", state},     {Parameter::tone, "2", host},
        {Parameter::tone, "-1", state},      {Parameter::tone, "1e30", host},
        {Parameter::repeat, "1e30", host},   {Parameter::repeat, "-1e30", state},
        {Parameter::repeat, "3e38", host},   {Parameter::repeat, "1e19", state},
        {Parameter::speed, "1e30", host},    {Parameter::speed, "1e30", state},
        {Parameter::inputLeft, "5", state},  {Parameter::inputRight, "-3e38", host},
        {Parameter::swell, "1e30", host},    {Parameter::head1, "-1e30", state},
        {Parameter::delayOn, "1e-40", host},
    };

    for (double rate : {48000.0, 96000.0})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, index " << c.index << " at " << c.value
                                             << (c.path == host ? " from the host" : " from a state"));
            const auto value = juce::String (c.value);
            const auto id = parameterDefinitions[c.index].id;
            const BlockAction abuse = [&] (QuorvelAudioProcessor& processor, int64_t firstFrame)
            {
                if (firstFrame != 0)
                    return;

                if (c.path == host)
                {
                    processor.parameters[Parameter::toneDefeat]->setValue (
                        1.0f); // Tone Defeat on: the tone filter runs
                    processor.parameters[(size_t) c.index]->setValue (value.getFloatValue());
                }
                else
                {
                    load (processor, stateChunk (param ("btn_tnd", "1") + param (id, c.value)));
                }
            };

            expectRecovery (rate, abuse, noise (0.3f));
        }
    }
}

TEST (SoundAndLevels, AStormOfAutomationNeverBreaksTheEngine)
{
    const float values[] = {0.0f, 1.0f, -1.0f, 2.0f, 1.0e30f, -1.0e30f, 1.0e-40f, 3.0e38f, 0.5f};

    for (double rate : {48000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        std::mt19937 random (3);
        const BlockAction storm = [&] (QuorvelAudioProcessor& processor, int64_t)
        {
            for (int change = 0; change < 8; ++change)
                processor.parameters[random() % numParameters]->setValue (
                    values[random() % std::size (values)]);
        };

        expectRecovery (rate, storm, noise (0.5f));
    }
}

TEST (SoundAndLevels, SamplesNearTheFloatRangeNeverBreakTheEngine)
{
    const struct
    {
        const char* name;
        InputSignal input;
    } cases[] = {
        {"one sample of the largest float", [] (int64_t frame) { return frame == 4800 ? floatMax : 0.0f; }},
        {"one sample of minus the largest float",
         [] (int64_t frame) { return frame == 4801 ? -floatMax : 0.0f; }},
        {"0.1 s of 1e38", [] (int64_t frame) { return frame >= 4800 && frame < 14400 ? 1.0e38f : 0.0f; }},
        {"0.1 s of alternating 1e20", [] (int64_t frame)
         { return frame >= 4800 && frame < 14400 ? (frame % 2 ? 1.0e20f : -1.0e20f) : 0.0f; }},
        {"infinities and not-a-number", [] (int64_t frame)
         { return frame % 3 == 0 ? infinity : (frame % 3 == 1 ? -infinity : notANumber); }},
    };

    for (double rate : {48000.0, 96000.0})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << c.name);
            expectRecovery (rate, {}, c.input);
        }
    }
}

TEST (SoundAndLevels, StoredValuesAreWhatTheStateWritesAndReadsBack)
{
    const struct
    {
        const char* valueFloat;
        float stored;
    } cases[] = {
        {"5", 1.0f},     {"1.5", 1.0f},       {"-1", 0.0f},
        {"1e30", 1.0f},  {"-3e38", 0.0f},     {"-0", 0.0f},
        {"0.25", 0.25f}, {"1e-40", 1.0e-40f}, {"0.99999994", 0.99999994f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.valueFloat);
        QuorvelAudioProcessor processor;
        load (processor, stateChunk (param ("pot_inl", c.valueFloat)));
        EXPECT_EQ (processor.parameters[Parameter::inputLeft]->getValue(), c.stored);

        // What the processor writes, it reads back unchanged, and writes again byte for byte.
        juce::MemoryBlock written;
        processor.getStateInformation (written);
        QuorvelAudioProcessor reader;
        load (reader, written);
        EXPECT_EQ (reader.parameters[Parameter::inputLeft]->getValue(), c.stored);
        juce::MemoryBlock again;
        reader.getStateInformation (again);
        EXPECT_EQ (again, written);
    }
}

TEST (SoundAndLevels, OutputStaysWithinFullScaleAtEveryRateWhileStatesLoad)
{
    const juce::MemoryBlock states[] = {
        defaultState(),
        stateChunk (param ("btn_tnd", "1") + param ("btn_ton", "1.5") + param ("btn_rpt", "1")),
        stateChunk (param ("pot_inl", "5") + param ("pot_inr", "-5") + param ("pot_swl", "1e30")),
        stateChunk (param ("btn_rpt", "3e38") + param ("btn_spd", "1e30") + param ("btn_hd1", "1")),
        stateChunk (param ("btn_tog", "0") + param ("btn_hd2", "1") + param ("btn_ton", "-1")),
    };

    // Loud and broken input: beyond full scale, where the limiter's formula rounds above 1, near
    // the float range, and not finite.
    const float samples[] = {4.0f,      -4.0f,      3.0000007f, 16777218.0f, -16777218.0f, 1.0e38f,
                             -floatMax, notANumber, infinity,   0.5f,        -0.9f,        2.0f};
    const InputSignal input = [&] (int64_t frame) { return samples[(size_t) frame % std::size (samples)]; };

    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        for (int blockSize : {1, 17, 512})
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            QuorvelAudioProcessor processor;
            prepare (processor, rate, 2, 2, blockSize);

            size_t next = 0;
            const BlockAction loadStates = [&] (QuorvelAudioProcessor& p, int64_t firstFrame)
            {
                if (firstFrame % 1024 < blockSize)
                    load (p, states[next++ % std::size (states)]);
            };

            EXPECT_EQ (
                firstFrameOutOfBounds (run (processor, framesFor (rate, 0.5), blockSize, input, loadStates)),
                -1);
        }
    }
}

TEST (SoundAndLevels, BypassPassesTheInputWithinFullScale)
{
    QuorvelAudioProcessor processor;
    prepare (processor, 48000.0, 2, 2, 6);

    const float in[] = {0.5f, 4.0f, notANumber, -3.0f, -infinity, 1.0e-30f};
    const float expected[] = {0.5f, 1.0f, 0.0f, -1.0f, -1.0f, 1.0e-30f};
    juce::AudioBuffer<float> buffer (2, 6);
    for (int frame = 0; frame < 6; ++frame)
    {
        buffer.setSample (0, frame, in[frame]);
        buffer.setSample (1, frame, -in[frame]);
    }

    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);

    for (int frame = 0; frame < 6; ++frame)
    {
        EXPECT_EQ (buffer.getSample (0, frame), expected[frame]) << frame;
        EXPECT_EQ (buffer.getSample (1, frame), -expected[frame]) << frame;
    }
}

//==============================================================================
namespace
{
struct Echo
{
    double seconds;
    float level;
};

int framesPerEngineStep (double rate)
{
    return rate == 88200.0 ? 2 : std::max (1, (int) (rate / 48000.0));
}

/** Plays a click of clickFrames frames, offset frames after a whole number of engine steps, once
    the tape has come up to speed; returns when and how strongly head 3 plays it back. */
Echo measureEcho (double rate, int blockSize, int offset, int clickFrames, Output* whole = nullptr)
{
    QuorvelAudioProcessor processor;
    prepare (processor, rate, 2, 2, blockSize);
    ProcessorTestAccess::useSeededEngine (processor, 12345u);

    const auto step = framesPerEngineStep (rate);
    const auto clickStart = framesFor (rate, 4.0) / step * step + offset;
    const InputSignal click = [=] (int64_t frame)
    { return frame >= clickStart && frame < clickStart + clickFrames ? 1.0f : 0.0f; };

    auto out = run (processor, clickStart + framesFor (rate, 0.6), blockSize, click);

    // Head 3 trails the record head by 9.4/57 of the loop; at the default speed that is about
    // 268 ms. The dry click lies well before the window.
    const auto from = (size_t) (clickStart + framesFor (rate, 0.2));
    const auto strongest = std::max_element (out.left.begin() + (long) from, out.left.end(),
                                             [] (float a, float b) { return std::abs (a) < std::abs (b); });
    const Echo echo{(double) ((int64_t) (strongest - out.left.begin()) - clickStart) / rate,
                    std::abs (*strongest)};

    if (whole != nullptr)
        *whole = std::move (out);

    return echo;
}
} // namespace

TEST (SoundAndLevels, HighRatesGiveTheEchoOfTheEngineRateForAnyBlockSize)
{
    const auto at48k = measureEcho (48000.0, 512, 0, 1);
    const auto at44k = measureEcho (44100.0, 512, 0, 1);
    EXPECT_NEAR (at48k.seconds, 43537.0 / (5.0 * 0.677559) / 48000.0, 0.005);
    EXPECT_NEAR (at44k.seconds, at48k.seconds, at48k.seconds * 0.02);

    for (double rate : {88200.0, 96000.0, 192000.0})
    {
        const int step = framesPerEngineStep (rate);
        const auto& engineRateEcho = rate == 88200.0 ? at44k : at48k;

        // A click as long as one engine frame, straddling two of them.
        Output unsplit;
        measureEcho (rate, 512, 1, step, &unsplit);

        for (int blockSize : {1, 3, 17, 512})
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            Output out;
            const auto echo = measureEcho (rate, blockSize, 1, step, &out);
            EXPECT_NEAR (echo.seconds, at48k.seconds, at48k.seconds * 0.02);

            // The engine steps run on across blocks: the split changes nothing.
            EXPECT_TRUE (out.left == unsplit.left && out.right == unsplit.right);
        }

        SCOPED_TRACE (rate);

        // Lined up with an engine frame, the click is what the engine rate records, and its echo
        // plays at the level it has there, on every host frame.
        Output aligned;
        const auto alignedEcho = measureEcho (rate, 512, 0, step, &aligned);
        EXPECT_NEAR (alignedEcho.level, engineRateEcho.level, engineRateEcho.level * 0.01f);
        EXPECT_NEAR (alignedEcho.seconds, engineRateEcho.seconds, 1.0 / 44100.0);

        // A click of one host frame counts for its share of the engine frame, whichever host
        // frame of it the click lands on (the hiss under the echo adds a little).
        const auto onFirstFrame = measureEcho (rate, 512, 0, 1);
        EXPECT_NEAR (onFirstFrame.level, engineRateEcho.level / (float) step,
                     engineRateEcho.level * 0.1f / (float) step);

        for (int offset = 1; offset < step; ++offset)
            EXPECT_EQ (measureEcho (rate, 512, offset, 1).level, onFirstFrame.level) << "offset " << offset;
    }
}
TEST (SoundAndLevels, EveryFrameAtHighRatesFollowsTheInputGains)
{
    for (double rate : {88200.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        QuorvelAudioProcessor processor;
        prepare (processor, rate, 2, 2, 17);
        processor.parameters[Parameter::inputLeft]->setValue (0.0f);
        processor.parameters[Parameter::inputRight]->setValue (0.0f);
        processor.parameters[Parameter::head3]->setValue (0.0f); // no head: no echo either

        const auto out = run (processor, framesFor (rate, 1.0), 17, noise (0.5f));
        EXPECT_LT (peak (out.left, (size_t) framesFor (rate, 0.2)), 1.0e-3f);
        EXPECT_LT (peak (out.right, (size_t) framesFor (rate, 0.2)), 1.0e-3f);
    }
}
