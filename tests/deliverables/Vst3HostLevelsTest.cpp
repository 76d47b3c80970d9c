// The built Quorvel.vst3 in JUCE's VST3 host, treated as a careless host and a damaged preset
// would treat it: values far outside 0 to 1 in a saved state, broken and loud input, states loaded
// while playing, bypass, host rates of twice the engine rate and more in odd block sizes.
#include "JuceVst3Host.h"
#include "ParameterDefinitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int numEffectParameters = numParameters;
constexpr int bypassIndex = numParameters; // the wrapper's, after the effect's own

using JuceVst3Host::stateOf;

/** A stereo instance, prepared for the rate and block size. */
std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate, int blockSize)
{
    const auto description = JuceVst3Host::scan();
    if (!description.has_value())
        return nullptr;

    auto instance = JuceVst3Host::createInstance (*description, rate, blockSize);
    if (instance != nullptr)
    {
        instance->setBusesLayout (JuceVst3Host::stereoLayout());
        instance->prepareToPlay (rate, blockSize);
    }
    return instance;
}

/** The host's state of the instance with the plug-in's own chunk replaced by one holding the
    given PARAM elements. The VST3 component state is that chunk (a header of 8 bytes, the XML
    text, a zero byte) followed by the wrapper's own data, which stays as it is. */
juce::MemoryBlock withPluginParams (const juce::MemoryBlock& hostState, const juce::String& paramsXml)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host->getChildByName ("IComponent");
    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());

    const auto textSize = (size_t) componentState.getBitRange (32, 32);
    const auto chunkSize = 9 + textSize;

    juce::MemoryBlock replaced;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<NuvPRESET>" + paramsXml + "</NuvPRESET>"),
                                           replaced);
    replaced.append (componentState.begin() + chunkSize, componentState.getSize() - chunkSize);

    component->deleteAllTextElements();
    component->addTextElement (replaced.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}

/** The values that the plug-in itself holds, read from the chunk inside the host's state. */
std::vector<float> pluginValues (juce::AudioPluginInstance& instance)
{
    const auto state = stateOf (instance);
    auto host = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    const auto chunk =
        juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());

    std::vector<float> values;
    for (auto* element : chunk->getChildIterator())
        values.push_back ((float) element->getDoubleAttribute ("ValueFloat"));
    return values;
}

void load (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), (int) state.getSize());
}

juce::String param (const char* id, const char* value)
{
    return juce::String ("<PARAM ID=\"") + id + "\" ValueFloat=\"" + value + "\"/>";
}

using InputSignal = std::function<float (int64_t)>;
using BlockAction = std::function<void (int64_t firstFrame)>;

/** Runs blocks of the same input on both channels; returns the left output. Sets outOfBounds
    when any sample of either channel is not finite or beyond full scale. */
std::vector<float> process (juce::AudioPluginInstance& instance, int64_t frames, int blockSize,
                            const InputSignal& input, bool& outOfBounds, const BlockAction& beforeBlock = {})
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> left;
    left.reserve ((size_t) frames);

    for (int64_t start = 0; start < frames; start += blockSize)
    {
        const auto count = (int) std::min<int64_t> (blockSize, frames - start);
        buffer.setSize (2, count, false, false, true);
        for (int frame = 0; frame < count; ++frame)
            buffer.setSample (0, frame, input (start + frame)),
                buffer.setSample (1, frame, input (start + frame));

        if (beforeBlock)
            beforeBlock (start);

        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int frame = 0; frame < count; ++frame)
                if (!(std::abs (buffer.getSample (channel, frame)) <= 1.0f))
                    outOfBounds = true;

        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
    }

    return left;
}

float silence (int64_t)
{
    return 0.0f;
}
} // namespace

TEST (Vst3HostLevels, ReportsAnInfiniteTail)
{
    auto instance = createInstance (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
}

TEST (Vst3HostLevels, DamagedStateValuesAreHeldWithinTheRangeAndTheEngineRecovers)
{
    constexpr double rate = 48000.0;
    auto instance = createInstance (rate, 512);
    ASSERT_NE (instance, nullptr);
    const auto defaults = stateOf (*instance);

    load (*instance, withPluginParams (defaults, param ("pot_inl", "5") + param ("pot_inr", "-1") +
                                                     param ("btn_tnd", "1") + param ("btn_ton", "1.5") +
                                                     param ("btn_rpt", "1e30") + param ("btn_spd", "1e30") +
                                                     param ("pot_swl", "3e38")));

    // Host and plug-in hold the same values: the plug-in's own, held within 0 to 1.
    const float expected[numEffectParameters] = {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    const auto inPlugin = pluginValues (*instance);
    ASSERT_EQ (inPlugin.size(), (size_t) numEffectParameters);
    for (int i = 0; i < numEffectParameters; ++i)
    {
        EXPECT_EQ (inPlugin[(size_t) i], expected[i]) << i;
        EXPECT_EQ (instance->getParameters()[i]->getValue(), expected[i]) << i;
    }

    // Loud input, a sample at the float range among it: the output stays finite and bounded.
    bool outOfBounds = false;
    const InputSignal loud = [] (int64_t frame)
    { return frame == 1000 ? std::numeric_limits<float>::max() : (frame % 40 < 20 ? 0.8f : -0.8f); };
    process (*instance, (int64_t) rate * 2, 512, loud, outOfBounds);

    // Four seconds after the defaults are back, only the idle hiss and hum remain.
    load (*instance, defaults);
    const auto after = process (*instance, (int64_t) rate * 5, 512, silence, outOfBounds);
    EXPECT_FALSE (outOfBounds);

    float peak = 0.0f;
    for (size_t i = (size_t) rate * 4; i < after.size(); ++i)
        peak = std::max (peak, std::abs (after[i]));
    EXPECT_LE (peak, 6.0e-4f);
}

TEST (Vst3HostLevels, BypassFromAStatePassesTheInputHeldWithinFullScale)
{
    auto instance = createInstance (48000.0, 4);
    ASSERT_NE (instance, nullptr);
    instance->getParameters()[bypassIndex]->setValueNotifyingHost (1.0f);
    const auto bypassed = stateOf (*instance);
    instance->getParameters()[bypassIndex]->setValueNotifyingHost (0.0f);
    load (*instance, bypassed);

    const float in[] = {0.3f, 4.0f, std::nanf (""), -2.5f};
    const float expected[] = {0.3f, 1.0f, 0.0f, -1.0f};
    bool outOfBounds = false;
    const auto out = process (
        *instance, 4, 4, [&] (int64_t frame) { return in[frame]; }, outOfBounds);

    for (size_t i = 0; i < std::size (in); ++i)
        EXPECT_EQ (out[i], expected[i]) << i;
}

TEST (Vst3HostLevels, EveryFrameWithinFullScaleAtEveryRateWhileStatesLoad)
{
    const float samples[] = {4.0f,     -4.0f,          16777218.0f, 1.0e38f,
                             -3.0e38f, std::nanf (""), 0.5f,        -std::numeric_limits<float>::infinity()};
    const InputSignal broken = [&] (int64_t frame) { return samples[(size_t) frame % std::size (samples)]; };

    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        constexpr int blockSize = 67;
        auto instance = createInstance (rate, blockSize);
        ASSERT_NE (instance, nullptr);

        const auto defaults = stateOf (*instance);
        instance->getParameters()[bypassIndex]->setValueNotifyingHost (1.0f);
        const auto bypassed = stateOf (*instance);
        const juce::MemoryBlock states[] = {
            withPluginParams (defaults, param ("btn_tnd", "1") + param ("btn_ton", "1.5")),
            bypassed,
            withPluginParams (defaults, param ("pot_inl", "5") + param ("btn_rpt", "1e30")),
            defaults,
            withPluginParams (bypassed, param ("btn_spd", "1e30")),
        };

        size_t next = 0;
        bool outOfBounds = false;
        process (*instance, (int64_t) (rate * 0.3), blockSize, broken, outOfBounds,
                 [&] (int64_t firstFrame)
                 {
                     if (firstFrame % (blockSize * 8) == 0)
                         load (*instance, states[next++ % std::size (states)]);
                 });

        EXPECT_FALSE (outOfBounds);
        EXPECT_GE (next, std::size (states));
    }
}

TEST (Vst3HostLevels, HighRatesGiveTheEchoTimeOfTheEngineRate)
{
    // Head 3 at the default speed: 43537 tape steps at five times 0.677559 steps per 48 kHz frame.
    const double expectedSeconds = 43537.0 / (5.0 * 0.677559) / 48000.0;

    const struct
    {
        double rate;
        int blockSize;
    } cases[] = {{88200.0, 512}, {96000.0, 17}, {192000.0, 3}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        auto instance = createInstance (c.rate, c.blockSize);
        ASSERT_NE (instance, nullptr);

        // A click one 48 kHz frame long, from an odd host frame, once the tape is up to speed.
        const auto clickStart = (int64_t) (c.rate * 4.0) + 1;
        const auto clickFrames = (int64_t) std::lround (c.rate / 48000.0);
        const InputSignal click = [=] (int64_t frame)
        { return frame >= clickStart && frame < clickStart + clickFrames ? 1.0f : 0.0f; };

        bool outOfBounds = false;
        const auto out =
            process (*instance, clickStart + (int64_t) (c.rate * 0.6), c.blockSize, click, outOfBounds);
        EXPECT_FALSE (outOfBounds);

        double noisePower = 0.0;
        const auto noiseFrom = (size_t) (clickStart - (int64_t) c.rate / 2);
        for (size_t i = noiseFrom; i < (size_t) clickStart; ++i)
            noisePower += (double) out[i] * (double) out[i];
        const auto noiseRms = std::sqrt (noisePower / (double) ((size_t) clickStart - noiseFrom));

        const auto from = (size_t) (clickStart + (int64_t) (c.rate * 0.2));
        const auto strongest =
            std::max_element (out.begin() + (long) from, out.end(),
                              [] (float a, float b) { return std::abs (a) < std::abs (b); });
        const auto seconds = (double) ((int64_t) (strongest - out.begin()) - clickStart) / c.rate;

        EXPECT_NEAR (seconds, expectedSeconds, expectedSeconds * 0.02);
        EXPECT_GT (std::abs (*strongest), 20.0 * noiseRms);
    }
}
