/*
 * Tests the holder around a TapeEngine: which engine target each parameter index writes, how
 * invalid indices and extreme values are absorbed, what the defaults produce, how tone defeat and
 * resetFilterStates restart filter state, and use from other threads while audio is processed.
 * Many tests build holders with the same rate, seed and input and compare their outputs sample for
 * sample. An action then shows as a difference from an identical holder that skipped it. The
 * targets table sets the column order that readTargets returns and that the mapping test refers to
 * by number.
 */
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
// Names one field of TapeEngine::Targets and reads it as a float, with booleans as 0 or 1, so all
// targets fit in one comparable vector.
struct TargetReading
{
    const char* name;
    std::function<float (const TapeEngine::Targets&)> read;
};

// The column order is relied on by number elsewhere: 4 is the tone coefficient, 5 and 6 follow the
// speed, 10 is headGain, 11 and 12 are the tone and motor switches.
const TargetReading targets[] = {
    {"inputLeft", [] (const TapeEngine::Targets& t) { return t.inputLeft; }},
    {"inputRight", [] (const TapeEngine::Targets& t) { return t.inputRight; }},
    {"echoLevel", [] (const TapeEngine::Targets& t) { return t.echoLevel; }},
    {"repeat", [] (const TapeEngine::Targets& t) { return t.repeat; }},
    {"tone coefficient", [] (const TapeEngine::Targets& t) { return t.toneCoefficient; }},
    {"speedBase", [] (const TapeEngine::Targets& t) { return t.speedBase; }},
    {"wanderPhaseIncrement", [] (const TapeEngine::Targets& t) { return (float) t.wanderPhaseIncrement; }},
    {"head 1", [] (const TapeEngine::Targets& t) { return t.headEnabled[0] ? 1.0f : 0.0f; }},
    {"head 2", [] (const TapeEngine::Targets& t) { return t.headEnabled[1] ? 1.0f : 0.0f; }},
    {"head 3", [] (const TapeEngine::Targets& t) { return t.headEnabled[2] ? 1.0f : 0.0f; }},
    {"headGain", [] (const TapeEngine::Targets& t) { return t.headGain; }},
    {"toneFilterOn", [] (const TapeEngine::Targets& t) { return t.toneFilterOn; }},
    {"motorOn", [] (const TapeEngine::Targets& t) { return t.motorOn; }},
};

// Returns every target in table order, one float per row.
std::vector<float> readTargets (const TapeEngine& engine)
{
    const auto current = engine.getTargets();
    std::vector<float> values;
    for (const auto& target : targets)
        values.push_back (target.read (current));
    return values;
}

/** A holder at 44100 Hz with the defaults and the tone filter switched in, after a tone burst:
    every filter holds a state. */
std::unique_ptr<TapeEngineHolder> makeRunningHolder (const std::vector<float>& input)
{
    // The fixed seed 9 makes every holder built here start identically, which the
    // holder-against-holder comparisons depend on.
    auto holder = std::make_unique<TapeEngineHolder> (44100.0f, 9u);
    applyParameters (*holder, defaultParameters());
    // A toneDefeat of 1 sets toneFilterOn to 1, so the tone filter also carries state when the
    // burst ends.
    holder->setParameter (toneDefeat, 1.0f);
    run (*holder, input, input);
    return holder;
}

// A sine of amplitude 0.6 advancing 0.03 radians per sample.
std::vector<float> toneBurst (size_t pairs)
{
    std::vector<float> input (pairs);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin ((float) i * 0.03f) * 0.6f;
    return input;
}
} // namespace

// For each case, one parameter write must set its own target to the expected value and leave every
// unrelated target bit for bit unchanged.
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
        // A new holder per case keeps one write from leaking into the next case.
        TapeEngineHolder holder (48000.0f, 1u);

        // Start a switch from the opposite state, so that the write must change it.
        if (c.index >= head1)
            holder.setParameter (c.index, c.expected > 0.0f ? 0.0f : 1.0f);

        // Snapshots taken before and after the single write let every other column be checked for
        // movement.
        const auto before = readTargets (holder.getEngine());
        holder.setParameter (c.index, c.value);
        const auto after = readTargets (holder.getEngine());

        EXPECT_FLOAT_EQ (after[c.target], c.expected) << targets[c.target].name;

        // Nothing else moves, apart from the head gain that follows the head switches and the
        // oscillator rate that goes with the speed.
        const bool isHead = c.index >= head1 && c.index <= head3;
        for (size_t t = 0; t < after.size(); ++t)
        {
            // Column 10, headGain, depends on how many heads are on. Columns 5 and 6 both follow
            // the speed value.
            const bool coupled = (isHead && t == 10) || (c.index == speed && (t == 5 || t == 6));
            if (t != c.target && !coupled)
            {
                // Compares bits rather than values, so a NaN or a change in the sign of zero also
                // counts as a change.
                EXPECT_EQ (std::memcmp (&after[t], &before[t], sizeof (float)), 0) << targets[t].name;
            }
        }
    }
}

// There are eleven parameters, so 11 and 12 are already past the end. Those, the negatives and
// INT_MIN must all leave the targets as they were.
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
    // NaN, both infinities, a large negative, a value near the float maximum and negative zero.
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
            // A square wave with a 64-sample period keeps the tape recording and moving for 20000
            // pairs after the extreme write.
            for (int i = 0; i < 20000; ++i)
            {
                left = right = (i % 64) < 32 ? 0.5f : -0.5f;
                holder.process (&left, &right);
            }

            // A position in [0, 1) after the run means the tape index stayed inside the loop.
            const float position = holder.getTapePosition();
            EXPECT_TRUE (position >= 0.0f && position < 1.0f) << "index " << index << " value " << value;
        }
    }
}

// Fixed expectations for the defaults: unity input gains, only head 3 on, tone filter out and
// motor on. The tone coefficient is 10000 / rate (0.22675736 at 44100), the same as tone = 1 gives
// above. The wander step is 4.1236 cycles per second scaled by 2^32 / rate, within 2.
TEST (TapeEngineHolder, DefaultParametersGiveTheDocumentedTargets)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        SCOPED_TRACE (rate);
        TapeEngineHolder holder (rate, 1u);
        applyParameters (holder, defaultParameters());
        const auto t = holder.getEngine().getTargets();

        EXPECT_EQ (t.inputLeft, 1.0f);
        EXPECT_EQ (t.inputRight, 1.0f);
        EXPECT_NEAR (t.echoLevel, 0.4535433f, 1.0e-7f);
        EXPECT_NEAR (t.repeat, 0.2539525f, 1.0e-7f);
        EXPECT_NEAR (t.toneCoefficient, rate == 44100.0f ? 0.22675736f : 0.20833333f, 1.0e-7f);
        EXPECT_NEAR (t.speedBase, 0.677559f, 1.0e-6f);
        EXPECT_NEAR (t.wanderPhaseIncrement, 4.1236 * 4294967296.0 / rate, 2.0);
        EXPECT_FALSE (t.headEnabled[0]);
        EXPECT_FALSE (t.headEnabled[1]);
        EXPECT_TRUE (t.headEnabled[2]);
        EXPECT_EQ (t.headGain, 1.0f);
        EXPECT_EQ (t.toneFilterOn, 0.0f);
        EXPECT_EQ (t.motorOn, 1.0f);
    }
}

// Engines built alike and fed alike play alike, so an action shows in the sound by comparison
// with the same engine without it.
TEST (TapeEngineHolder, ToneDefeatOffRestartsTheToneFilterAndOnLeavesIt)
{
    const auto input = toneBurst (20000);
    const auto reference = run (*makeRunningHolder (input), input, input);

    auto withOnAgain = makeRunningHolder (input);
    // Writing on when already on must not touch the filter, so the output matches the reference
    // exactly.
    withOnAgain->setParameter (toneDefeat, 1.0f);
    EXPECT_EQ (run (*withOnAgain, input, input).left, reference.left) << "on again changes nothing";

    auto withOffAndOn = makeRunningHolder (input);
    // Off then on restarts the tone filter from rest, which must show as a different output.
    withOffAndOn->setParameter (toneDefeat, 0.0f);
    withOffAndOn->setParameter (toneDefeat, 1.0f);
    const auto restarted = run (*withOffAndOn, input, input);
    EXPECT_NE (restarted.left, reference.left) << "the filter starts from rest";

    // Only the tone filter starts from rest: clearing every filter sounds different again.
    auto withAllCleared = makeRunningHolder (input);
    withAllCleared->resetFilterStates();
    // Compared with the tone-only restart, not the reference, to show that resetFilterStates
    // clears more than the tone filter.
    EXPECT_NE (run (*withAllCleared, input, input).left, restarted.left);
}

TEST (TapeEngineHolder, TapePositionStartsAtZeroAndNeverReachesOne)
{
    TapeEngineHolder holder (48000.0f, 1u);
    auto& engine = holder.getEngine();
    EXPECT_EQ (holder.getTapePosition(), 0.0f);

    // placeTape moves the tape directly; a quarter of the tape length must read as exactly 0.25.
    TapeEngineTestAccess::placeTape (engine, engine.getTapeLength() / 4);
    EXPECT_EQ (holder.getTapePosition(), 0.25f);

    // The last index reads just below 1. One pair from there advances a step or two and wraps,
    // leaving the position below 1e-5.
    TapeEngineTestAccess::placeTape (engine, engine.getTapeLength() - 1);
    EXPECT_LT (holder.getTapePosition(), 1.0f);
    runSilence (holder, 1);
    EXPECT_LT (holder.getTapePosition(), 1.0e-5f);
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

    const auto& e = holder.getEngine();
    const auto tape = e.getTape();
    const auto speed = e.getTapeSpeed();
    const auto position = holder.getTapePosition();

    holder.resetFilterStates();

    // Vector equality checks every recorded tape sample, not just a summary.
    EXPECT_EQ (e.getTape(), tape);
    EXPECT_EQ (e.getTapeSpeed(), speed);
    EXPECT_EQ (holder.getTapePosition(), position);

    const auto echoes = runSilence (holder, samplesFor (44100.0f, 0.4));
    float peak = 0.0f;
    for (float v : echoes.left)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.02f);
}

TEST (TapeEngineHolder, ResetFilterStatesRestartsTheFiltersOnce)
{
    const auto input = toneBurst (20000);
    const auto reference = run (*makeRunningHolder (input), input, input);

    // Requests that pile up before the next pair count as one.
    auto clearedOnce = makeRunningHolder (input);
    clearedOnce->resetFilterStates();
    const auto expected = run (*clearedOnce, input, input);
    EXPECT_NE (expected.left, reference.left);

    auto clearedThrice = makeRunningHolder (input);
    for (int i = 0; i < 3; ++i)
        clearedThrice->resetFilterStates();
    const auto actual = run (*clearedThrice, input, input);
    // Three requests made before any processing must give bit-identical output to a single
    // request, in both channels.
    EXPECT_EQ (actual.left, expected.left);
    EXPECT_EQ (actual.right, expected.right);

    // A later request is carried out in its turn.
    auto clearedTwice = makeRunningHolder (input);
    clearedTwice->resetFilterStates();
    // Splitting the input at 5000 pairs lets a second request arrive between the two runs.
    const std::vector<float> first (input.begin(), input.begin() + 5000);
    const std::vector<float> second (input.begin() + 5000, input.end());
    auto twice = run (*clearedTwice, first, first);
    clearedTwice->resetFilterStates();
    const auto later = run (*clearedTwice, second, second);
    twice.left.insert (twice.left.end(), later.left.begin(), later.left.end());
    // The first 5000 pairs match the single-reset run. The second request then takes effect, so
    // the full output differs.
    EXPECT_EQ (std::vector<float> (twice.left.begin(), twice.left.begin() + 5000),
               std::vector<float> (expected.left.begin(), expected.left.begin() + 5000));
    EXPECT_NE (twice.left, expected.left);
}

// Run under ThreadSanitizer, this shows that parameter writes and position reads from other
// threads race with nothing on the audio path.
TEST (TapeEngineHolder, ParametersAndPositionMayBeUsedWhileProcessing)
{
    // The main thread acts as the audio path. One thread cycles through every index and reads the
    // position, while another requests resets without pause.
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
                index = (index + 1) % numParameters;
                // Values go 0, 0.13, and so on up to 1.04, then back to 0 once above 1. This
                // covers both in-range values and one just above the range.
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
        // Non-finite output is only recorded here and checked after both threads have been joined.
        finite = finite && std::isfinite (left) && std::isfinite (right);
    }

    // stop is set before the joins, since both threads loop until they see it.
    stop = true;
    controller.join();
    releaser.join();
    EXPECT_TRUE (finite);
}
