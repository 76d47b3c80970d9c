#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

using namespace EngineTest;

namespace
{
struct TargetReading
{
    const char* name;
    std::function<float (TapeEngine&)> read;
};

const TargetReading targets[] = {
    {"inputLeftTarget", [] (TapeEngine& e) { return e.inputLeftTarget.load(); }},
    {"inputRightTarget", [] (TapeEngine& e) { return e.inputRightTarget.load(); }},
    {"echoLevelTarget", [] (TapeEngine& e) { return e.echoLevelTarget.load(); }},
    {"repeatTarget", [] (TapeEngine& e) { return e.repeatTarget.load(); }},
    {"tone coefficient", [] (TapeEngine& e) { return e.toneFilter.coefficient.load(); }},
    {"speedBase", [] (TapeEngine& e) { return e.speedBase.load(); }},
    {"phaseIncrement", [] (TapeEngine& e) { return (float) e.lfo->phaseIncrement.load(); }},
    {"head 1", [] (TapeEngine& e) { return e.headEnabled[0].load() ? 1.0f : 0.0f; }},
    {"head 2", [] (TapeEngine& e) { return e.headEnabled[1].load() ? 1.0f : 0.0f; }},
    {"head 3", [] (TapeEngine& e) { return e.headEnabled[2].load() ? 1.0f : 0.0f; }},
    {"headGain", [] (TapeEngine& e) { return e.headGain.load(); }},
    {"toneFilterOn", [] (TapeEngine& e) { return e.toneFilterOn.load(); }},
    {"motorOn", [] (TapeEngine& e) { return e.motorOn.load(); }},
};

std::vector<float> readTargets (TapeEngine& engine)
{
    std::vector<float> values;
    for (const auto& target : targets)
        values.push_back (target.read (engine));
    return values;
}
} // namespace

TEST (TapeEngineHolder, EachIndexMapsOntoItsTarget)
{
    struct Case
    {
        int index;
        float value;
        size_t target;
        float expected;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Values outside 0 to 1 count as the nearest end, not-a-number as 0.
    const Case cases[] = {
        {inputLeft, 0.25f, 0, 0.25f},
        {inputLeft, 1.5f, 0, 1.0f},
        {inputRight, -0.5f, 1, 0.0f},
        {swell, 1.0f, 2, 0.9f},
        {swell, 2.0f, 2, 0.9f},
        {repeat, 0.5f, 3, 0.25f},
        {repeat, -2.0f, 3, 0.0f},
        {repeat, 1.0e30f, 3, 1.0f},
        {tone, 0.0f, 4, 44000.0f / 48000.0f},
        {tone, 1.0f, 4, 10000.0f / 48000.0f},
        {tone, 1.5f, 4, 10000.0f / 48000.0f},
        {tone, -1.0f, 4, 44000.0f / 48000.0f},
        {speed, 0.0f, 5, 0.35f},
        {speed, 1.0f, 5, 1.0f},
        {speed, 1.0e30f, 5, 1.0f},
        {speed, 0.0f, 6, 98426.0f},
        {speed, 1.0f, 6, 635297.0f},
        {speed, 1.0e9f, 6, 635297.0f},
        {speed, nan, 6, 98426.0f},
        {head1, 0.5f, 7, 1.0f},
        {head2, 1.0f, 8, 1.0f},
        {head3, 0.0f, 9, 0.0f},
        {head3, -1.0f, 9, 0.0f},
        {toneDefeat, 1.0f, 11, 1.0f},
        {toneDefeat, 0.001f, 11, 1.0f},
        {toneDefeat, 0.0f, 11, 0.0f},
        {delayOn, 0.0f, 12, 0.0f},
        {delayOn, 0.01f, 12, 1.0f},
        {delayOn, -1.0f, 12, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << " value " << c.value);
        TapeEngineHolder holder (48000.0f, 1u);

        // Start a switch from the opposite state, so that the write must change it.
        if (c.index >= head1)
            holder.setParameter (c.index, c.expected > 0.0f ? 0.0f : 1.0f);

        const auto before = readTargets (holder.getEngine());
        holder.setParameter (c.index, c.value);
        const auto after = readTargets (holder.getEngine());

        EXPECT_FLOAT_EQ (after[c.target], c.expected) << targets[c.target].name;

        // Nothing else moves, apart from the head gain that follows the head switches and the
        // oscillator rate that goes with the speed.
        const bool isHead = c.index >= head1 && c.index <= head3;
        for (size_t t = 0; t < after.size(); ++t)
        {
            const bool coupled = (isHead && t == 10) || (c.index == speed && (t == 5 || t == 6));
            if (t != c.target && !coupled)
            {
                EXPECT_EQ (std::memcmp (&after[t], &before[t], sizeof (float)), 0) << targets[t].name;
            }
        }
    }
}

TEST (TapeEngineHolder, IndicesOutsideTheTableChangeNothing)
{
    TapeEngineHolder holder (44100.0f, 1u);
    applyParameters (holder, defaultParameters());
    const auto before = readTargets (holder.getEngine());

    for (int index : {-1, 11, 12, 1000, std::numeric_limits<int>::min()})
        holder.setParameter (index, 0.77f);

    EXPECT_EQ (readTargets (holder.getEngine()), before);
}

// Built with the sanitizers (undefined behaviour, float-cast-overflow), this shows that no
// parameter value makes the engine overflow a conversion or index outside its memory.
TEST (TapeEngineHolder, AnyFloatValueIsAppliedWithoutBreakingTheEngine)
{
    const float extremes[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              -1.0e30f,
                              3.0e38f,
                              -0.0f};

    for (int index = 0; index < numParameters; ++index)
    {
        for (float value : extremes)
        {
            TapeEngineHolder holder (48000.0f, 1u);
            applyParameters (holder, defaultParameters());
            holder.setParameter (index, value);

            float left = 0.0f, right = 0.0f;
            for (int i = 0; i < 20000; ++i)
            {
                left = right = (i % 64) < 32 ? 0.5f : -0.5f;
                holder.process (&left, &right);
            }

            const float position = holder.getTapePosition();
            EXPECT_TRUE (position >= 0.0f && position < 1.0f) << "index " << index << " value " << value;
        }
    }
}

TEST (TapeEngineHolder, DefaultParametersGiveTheDocumentedTargets)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        SCOPED_TRACE (rate);
        TapeEngineHolder holder (rate, 1u);
        applyParameters (holder, defaultParameters());
        const auto& e = holder.getEngine();

        EXPECT_EQ (e.inputLeftTarget.load(), 1.0f);
        EXPECT_EQ (e.inputRightTarget.load(), 1.0f);
        EXPECT_NEAR (e.echoLevelTarget.load(), 0.4535433f, 1.0e-7f);
        EXPECT_NEAR (e.repeatTarget.load(), 0.2539525f, 1.0e-7f);
        EXPECT_NEAR (e.toneFilter.coefficient.load(), rate == 44100.0f ? 0.22675736f : 0.20833333f, 1.0e-7f);
        EXPECT_NEAR (e.speedBase.load(), 0.677559f, 1.0e-6f);
        EXPECT_NEAR (e.lfo->phaseIncrement.load(), 4.1236 * 4294967296.0 / rate, 2.0);
        EXPECT_FALSE (e.headEnabled[0].load());
        EXPECT_FALSE (e.headEnabled[1].load());
        EXPECT_TRUE (e.headEnabled[2].load());
        EXPECT_EQ (e.headGain.load(), 1.0f);
        EXPECT_EQ (e.toneFilterOn.load(), 0.0f);
        EXPECT_EQ (e.motorOn.load(), 1.0f);
    }
}

TEST (TapeEngineHolder, ToneDefeatOffClearsTheToneFilterAndOnLeavesIt)
{
    TapeEngineHolder holder (44100.0f, 1u);
    auto& filter = holder.getEngine().toneFilter;

    auto fill = [&filter]
    {
        filter.low = 0.1f;
        filter.band = 0.2f;
        filter.high = 0.3f;
    };

    fill();
    holder.setParameter (toneDefeat, 1.0f);
    EXPECT_EQ (filter.low.load(), 0.1f);
    EXPECT_EQ (filter.band.load(), 0.2f);
    EXPECT_EQ (filter.high.load(), 0.3f);

    holder.setParameter (tone, 0.3f);
    EXPECT_EQ (filter.low.load(), 0.1f) << "Tone changes only the coefficient";

    holder.setParameter (toneDefeat, 0.0f);
    EXPECT_EQ (filter.low.load(), 0.0f);
    EXPECT_EQ (filter.band.load(), 0.0f);
    EXPECT_EQ (filter.high.load(), 0.0f);
}

TEST (TapeEngineHolder, TapePositionStartsAtZeroAndNeverReachesOne)
{
    TapeEngineHolder holder (48000.0f, 1u);
    auto& engine = holder.getEngine();
    EXPECT_EQ (holder.getTapePosition(), 0.0f);

    engine.writeIndex = engine.tapeLength / 4;
    EXPECT_EQ (holder.getTapePosition(), 0.25f);

    engine.writeIndex = engine.tapeLength - 1;
    EXPECT_LT (holder.getTapePosition(), 1.0f);
    engine.tapeStep (0.0f);
    EXPECT_EQ (holder.getTapePosition(), 0.0f);
}

TEST (TapeEngineHolder, ResetFilterStatesKeepsTheTapeAndTheEchoesToCome)
{
    TapeEngineHolder holder (44100.0f, 1u);
    applyParameters (holder, defaultParameters());
    holder.setParameter (toneDefeat, 1.0f);

    std::vector<float> burst (2000, 0.0f);
    for (size_t i = 0; i < 1000; ++i)
        burst[i] = std::sin ((float) i * 0.1f) * 0.5f;
    run (holder, burst, burst);

    auto& e = holder.getEngine();
    const auto tape = e.tapeBuffer;
    const auto outputStates = e.outputFilter.state1.w1;
    const auto speed = e.tapeSpeed;

    holder.resetFilterStates();

    for (auto* filter : {&e.headFilterA, &e.headFilterB, &e.noiseFilter, &e.lowCutFilter})
    {
        EXPECT_EQ (filter->state1.load(), 0.0f);
        EXPECT_EQ (filter->state2.load(), 0.0f);
    }
    EXPECT_EQ (e.toneFilter.low.load(), 0.0f);
    EXPECT_EQ (e.toneFilter.band.load(), 0.0f);
    EXPECT_EQ (e.toneFilter.high.load(), 0.0f);
    EXPECT_EQ (e.tapeBuffer, tape);
    EXPECT_EQ (e.outputFilter.state1.w1, outputStates);
    EXPECT_EQ (e.tapeSpeed, speed);

    const auto echoes = runSilence (holder, samplesFor (44100.0f, 0.4));
    float peak = 0.0f;
    for (float v : echoes.left)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.02f);
}

TEST (TapeEngineHolder, ResetFilterStatesRestartsTheFiltersOnce)
{
    std::vector<float> input (20000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin ((float) i * 0.03f) * 0.6f;

    auto makeRunning = [&]
    {
        auto holder = std::make_unique<TapeEngineHolder> (44100.0f, 9u);
        applyParameters (*holder, defaultParameters());
        holder->setParameter (toneDefeat, 1.0f);
        run (*holder, input, input);
        return holder;
    };

    auto viaHolder = makeRunning();
    auto byHand = makeRunning();

    viaHolder->resetFilterStates();
    auto& e = byHand->getEngine();
    for (auto* filter : {&e.headFilterA, &e.headFilterB, &e.noiseFilter, &e.lowCutFilter})
    {
        filter->state1 = 0.0f;
        filter->state2 = 0.0f;
    }
    e.toneFilter.low = 0.0f;
    e.toneFilter.band = 0.0f;
    e.toneFilter.high = 0.0f;

    // Both engines draw their speed wander from the same sequence.
    byHand->getEngine().random.seed (77);
    viaHolder->getEngine().random.seed (77);
    const auto expected = run (*byHand, input, input);
    const auto actual = run (*viaHolder, input, input);
    EXPECT_EQ (actual.left, expected.left);
    EXPECT_EQ (actual.right, expected.right);
}

// Run under ThreadSanitizer, this shows that parameter writes and position reads from other
// threads race with nothing on the audio path.
TEST (TapeEngineHolder, ParametersAndPositionMayBeUsedWhileProcessing)
{
    TapeEngineHolder holder (44100.0f, 1u);
    applyParameters (holder, defaultParameters());
    std::atomic<bool> stop{false};

    std::thread controller (
        [&]
        {
            float value = 0.0f;
            int index = 0;
            while (!stop.load())
            {
                holder.setParameter (index, value);
                const float position = holder.getTapePosition();
                EXPECT_TRUE (position >= 0.0f && position < 1.0f);
                index = (index + 1) % 11;
                value = value > 1.0f ? 0.0f : value + 0.13f;
            }
        });

    std::thread releaser (
        [&]
        {
            while (!stop.load())
                holder.resetFilterStates();
        });

    float left = 0.0f, right = 0.0f;
    bool finite = true;
    for (int i = 0; i < 44100; ++i)
    {
        left = right = (i % 100) < 50 ? 0.3f : -0.3f;
        holder.process (&left, &right);
        finite = finite && std::isfinite (left) && std::isfinite (right);
    }

    stop = true;
    controller.join();
    releaser.join();
    EXPECT_TRUE (finite);
}
