/*
 * Tests the tape engine end to end. It checks the derived layout at 44100 and 48000 Hz, the hum
 * waveform, the dropout map and the head gain. It also covers echo timing per head and speed, the
 * dry and stereo paths, motor stop and restart, feedback bounds, write-index wrap and the splice
 * zone, and recording of huge input. Echo tests use makeEchoHolder: it silences the dry path, sets
 * full Swell and no Repeat, and brings the tape to its base speed first. The output peak after an
 * impulse then marks the enabled head's delay. Fixed seeds make repeated constructions behave
 * alike.
 */
#include "EngineTestHelpers.h"
#include "HumWaves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace EngineTest;

namespace
{
// Expected layout for one rate, all in tape steps: loop length, splice start, record head offset,
// the three playback head offsets and the dropout window.
struct DerivedValues
{
    float rate;
    uint64_t tapeLength;
    int32_t spliceStart, recordHeadOffset, playHeadOffsets[3], dropoutWindow;
};

// Both tape lengths equal 5.5 × rate (242550 = 44100 × 5.5), and both splice starts are 98 % of
// them (237699 = 242550 × 0.98).
const DerivedValues derivedValueTable[] = {
    {44100.0f, 242550, 237699, 14893, {30637, 41276, 54892}, 1984},
    {48000.0f, 264000, 258720, 16210, {33347, 44926, 59747}, 2160},
};

/** Index of the largest magnitude in [from, to). */
size_t peakIndex (const std::vector<float>& samples, size_t from, size_t to)
{
    // Ties keep the earliest index. An empty range returns from, which peakLevel then reads, so
    // from must be a valid index.
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (std::abs (samples[i]) > std::abs (samples[best]))
            best = i;
    return best;
}

float peakLevel (const std::vector<float>& samples, size_t from, size_t to)
{
    return std::abs (samples[peakIndex (samples, from, to)]);
}

/** A holder at the given rate with settled smoothers: dry gains 0, full Swell, no Repeat, and
    the tape already at the speed that the Speed value asks for. */
std::unique_ptr<TapeEngineHolder> makeEchoHolder (float rate, float speedValue, std::array<bool, 3> heads)
{
    // The fixed seed 1234 makes holders built with the same arguments start alike.
    auto holder = std::make_unique<TapeEngineHolder> (rate, 1234u);
    auto values = defaultParameters();
    values[inputLeft] = values[inputRight] = 0.0f;
    values[swell] = 1.0f;
    values[repeat] = 0.0f;
    values[speed] = speedValue;
    for (size_t h = 0; h < 3; ++h)
        values[head1 + h] = heads[h] ? 1.0f : 0.0f;
    applyParameters (*holder, values);

    // startAtBaseSpeed skips the spin-up, so the tape already runs at the requested speed. The
    // 2000 silent pairs let the smoothed gains settle before the impulse.
    TapeEngineTestAccess::startAtBaseSpeed (holder->getEngine());
    runSilence (*holder, 2000);
    return holder;
}

// A one-pair impulse at pair 0 followed by silence, so any later output is echo.
StereoBuffer runImpulse (TapeEngineHolder& holder, size_t pairs, float leftLevel, float rightLevel)
{
    std::vector<float> left (pairs, 0.0f), right (pairs, 0.0f);
    left[0] = leftLevel;
    right[0] = rightLevel;
    return run (holder, left, right);
}
} // namespace

TEST (TapeEngine, HumWavesMatchTheirDefinitionBitForBit)
{
    auto definition = [] (float phase)
    {
        // The reference is evaluated in double and rounded once to float; humWaves must match it
        // bit for bit.
        return static_cast<float> (std::tanh (std::sin (static_cast<double> (phase + phase))) +
                                   std::tanh (static_cast<double> (12.0f * std::sin (phase))));
    };

    auto expectSame = [&] (float phase)
    {
        const float expected = definition (phase);
        const float actual = humWaves (phase);
        ASSERT_EQ (std::memcmp (&expected, &actual, sizeof (float)), 0) << "phase " << phase;
    };

    // Every phase of the first ten seconds at both rates, then the whole float range of phases
    // at a coarser stride.
    for (float rate : {44100.0f, 48000.0f})
    {
        // The phase step for 50 cycles per second at this rate, wrapped at 2π.
        const float increment = 1.0f / rate * 50.0f * 6.2831855f;
        float phase = 0.0f;
        for (int i = 0; i < (int) rate * 10; ++i)
        {
            phase += increment;
            if (phase >= 6.2831855f)
                phase -= 6.2831855f;
            expectSame (phase);
        }
    }

    // Each step moves at least 1e-6, so the sweep ends. Near zero, where floats are densest,
    // nextafter still reaches new values.
    for (float phase = 0.0f; phase < 6.2831855f; phase = std::nextafter (phase, 7.0f) + 1.0e-6f)
        expectSame (phase);
}

TEST (TapeEngine, DerivedValuesAtTheProcessorRates)
{
    for (const auto& expected : derivedValueTable)
    {
        SCOPED_TRACE (expected.rate);
        TapeEngine engine (expected.rate, 1u);

        const auto layout = engine.getLayout();
        EXPECT_EQ (layout.tapeLength, expected.tapeLength);
        EXPECT_EQ (engine.getTapeLength(), expected.tapeLength);
        EXPECT_EQ (engine.getTape().size(), expected.tapeLength);
        EXPECT_EQ (engine.getDropoutMap().size(), expected.tapeLength);
        EXPECT_EQ (layout.spliceStart, expected.spliceStart);
        EXPECT_EQ (layout.recordHeadOffset, expected.recordHeadOffset);
        for (int h = 0; h < 3; ++h)
            EXPECT_EQ (layout.playHeadOffsets[h], expected.playHeadOffsets[h]) << "head " << h + 1;
        EXPECT_EQ (layout.dropoutWindow, expected.dropoutWindow);

        const auto& tape = engine.getTape();
        EXPECT_TRUE (std::all_of (tape.begin(), tape.end(), [] (float v) { return v == 0.0f; }));

        // The smoothing coefficients leave 1 % of a jump after 3.6 s, 1.5 s and 0.1 s.
        const double rate = expected.rate;
        const auto smoothing = engine.getSmoothing();
        EXPECT_NEAR (std::pow ((double) smoothing.speedRise, rate * 3.6), 0.01, 0.001);
        EXPECT_NEAR (std::pow ((double) smoothing.speedFall, rate * 1.5), 0.01, 0.001);
        EXPECT_NEAR (std::pow ((double) smoothing.envelopeAttack, rate * 0.1), 0.01, 0.001);
        EXPECT_EQ (smoothing.envelopeRelease, smoothing.envelopeAttack);
        // A new engine starts at tape speed 0.5. Its wander step is 2^32 / rate, e.g. 97391 at
        // 44100, against 4.1236 times that once the defaults are applied.
        EXPECT_EQ (engine.getTapeSpeed(), 0.5f);
        EXPECT_EQ (engine.getTargets().wanderPhaseIncrement, expected.rate == 44100.0f ? 97391 : 89478);
    }
}

// Map entries must be 0 or 1. Each run of ones that ends before the loop end must be at least the
// dropout window long, with between 1 and 30 runs. The same seed must rebuild an identical map.
TEST (TapeEngine, DropoutMapHoldsWholeRunsAndRepeatsForTheSameSeed)
{
    TapeEngine engine (44100.0f, 99u);
    const auto& map = engine.getDropoutMap();
    const size_t window = (size_t) engine.getLayout().dropoutWindow;

    size_t runs = 0, runLength = 0;
    // i goes one past the end with an entry of 0 there, so a run reaching the end still ends and
    // is counted.
    for (size_t i = 0; i <= map.size(); ++i)
    {
        const float entry = i < map.size() ? map[i] : 0.0f;
        ASSERT_TRUE (entry == 0.0f || entry == 1.0f);

        if (entry == 1.0f)
        {
            ++runLength;
            continue;
        }

        if (runLength > 0)
        {
            // Only the last run may be cut short by the end of the loop.
            if (i < map.size())
            {
                EXPECT_GE (runLength, window);
            }
            ++runs;
        }
        runLength = 0;
    }

    EXPECT_GE (runs, 1u);
    EXPECT_LE (runs, 30u);
    EXPECT_EQ (TapeEngine (44100.0f, 99u).getDropoutMap(), map);
}

TEST (TapeEngine, HeadGainFollowsTheNumberOfEnabledHeads)
{
    TapeEngineHolder holder (48000.0f, 1u);
    // The gain falls 0.25 per enabled head: 1.25 with none down to 0.5 with three.
    const float expectedGain[] = {1.25f, 1.0f, 0.75f, 0.5f};

    for (int mask = 0; mask < 8; ++mask)
    {
        int count = 0;
        for (int h = 0; h < 3; ++h)
        {
            const bool on = (mask >> h) & 1;
            count += on;
            // A value of 0.5 counts as on, as in the mapping cases where 0.5 enables head 1.
            holder.setParameter (head1 + h, on ? 0.5f : 0.0f);
        }
        EXPECT_EQ (holder.getEngine().getTargets().headGain, expectedGain[count]) << "mask " << mask;
    }
}

TEST (TapeEngine, AnImpulseReturnsAfterEachEnabledHeadsDelay)
{
    struct Case
    {
        float rate, speedValue;
        int head;
        double delayMs;
    };

    // Steps from the record head to each playback head, divided by five steps per sample pair
    // at speed 1 and scaled by 1 / speed.
    const Case cases[] = {
        {48000.0f, 1.0f, 0, 17137.0 / 5.0 / 48.0},        {48000.0f, 1.0f, 1, 28716.0 / 5.0 / 48.0},
        {48000.0f, 1.0f, 2, 43537.0 / 5.0 / 48.0},        {44100.0f, 1.0f, 0, 15744.0 / 5.0 / 44.1},
        {44100.0f, 1.0f, 2, 39999.0 / 5.0 / 44.1},        {44100.0f, 0.0f, 0, 15744.0 / 5.0 / 44.1 / 0.35},
        {44100.0f, 0.0f, 2, 39999.0 / 5.0 / 44.1 / 0.35},
    };

    // Worked example: head 1 at 48000 is 33347 - 16210 = 17137 steps, and 17137 / 5 / 48 gives
    // about 71.4 ms. Speed value 0 gives speedBase 0.35, hence the extra division.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << c.rate << " Hz, speed value " << c.speedValue << ", head " << c.head + 1);
        std::array<bool, 3> heads{};
        heads[(size_t) c.head] = true;
        auto holder = makeEchoHolder (c.rate, c.speedValue, heads);

        // The run lasts 30 % longer than the expected delay so the echo peak falls inside it.
        const auto out = runImpulse (*holder, samplesFor (c.rate, c.delayMs / 1000.0 * 1.3), 1.0f, 0.0f);
        const size_t peak = peakIndex (out.left, 1, out.left.size());
        const double peakMs = (double) peak * 1000.0 / c.rate;

        // The wander moves the speed by up to 0.75 %, the filters add a few samples.
        EXPECT_NEAR (peakMs, c.delayMs, c.delayMs * 0.01 + 0.2);
        // The echo must stand ten times above anything in the first 80 % of the time before it.
        const auto quietEnd = (size_t) ((double) peak * 0.8);
        EXPECT_GT (std::abs (out.left[peak]), 10.0f * peakLevel (out.left, 1, quietEnd))
            << "the echo stands well above the hiss before it";
    }
}

TEST (TapeEngine, EchoesOfTheLeftInputAloneAreTheSameOnBothOutputs)
{
    // makeEchoHolder sets the input gains to 0, and they are raised to 1 here.
    auto holder = makeEchoHolder (44100.0f, 1.0f, {true, true, true});
    holder->setParameter (inputLeft, 1.0f);
    holder->setParameter (inputRight, 1.0f);

    std::vector<float> left (samplesFor (44100.0f, 0.5), 0.0f), right (left.size(), 0.0f);
    for (size_t i = 0; i < 400; ++i)
        left[i] = std::sin ((float) i * 0.05f) * 0.7f;

    const auto out = run (*holder, left, right);

    EXPECT_GT (peakLevel (out.left, 400, out.left.size()), 0.05f);
    // From pair 400 on, where the left input is silent, both outputs must be equal bit for bit.
    for (size_t i = 400; i < out.left.size(); ++i)
        ASSERT_EQ (out.left[i], out.right[i]) << "pair " << i;
}

TEST (TapeEngine, InputGainsScaleOnlyTheDrySignal)
{
    // Each engine is built and run in turn: both draw their speed wander from the one C library
    // generator, which each constructor seeds.
    auto runWithInputGain = [] (float gain)
    {
        auto holder = makeEchoHolder (48000.0f, 1.0f, {true, false, false});
        holder->setParameter (inputLeft, gain);
        holder->setParameter (inputRight, gain);
        // 2000 silent pairs let the smoothed input gain reach its new value before the impulse.
        runSilence (*holder, 2000);
        return runImpulse (*holder, samplesFor (48000.0f, 0.1), 0.5f, 0.5f);
    };

    const auto quietOut = runWithInputGain (0.0f);
    const auto loudOut = runWithInputGain (1.0f);

    // At pair 0 only the dry path differs: a 0.5 impulse at gain 1 against gain 0.
    EXPECT_NEAR (loudOut.left[0] - quietOut.left[0], 0.5f, 0.01f);
    EXPECT_GT (peakLevel (quietOut.left, 1, quietOut.left.size()), 0.05f);

    // Past the impulse itself the dry inputs are silent, so the outputs are pure echo.
    for (size_t i = 1; i < quietOut.left.size(); ++i)
    {
        ASSERT_EQ (quietOut.left[i], loudOut.left[i]) << "pair " << i;
        ASSERT_EQ (quietOut.right[i], loudOut.right[i]) << "pair " << i;
    }
}

TEST (TapeEngine, NoEnabledHeadGivesNoEcho)
{
    auto holder = makeEchoHolder (44100.0f, 1.0f, {false, false, false});
    const auto out = runImpulse (*holder, samplesFor (44100.0f, 0.5), 1.0f, 1.0f);

    // With every head off, the output after the impulse must be exactly zero, not just quiet.
    EXPECT_EQ (peakLevel (out.left, 1, out.left.size()), 0.0f);
    EXPECT_EQ (peakLevel (out.right, 1, out.right.size()), 0.0f);
}

TEST (TapeEngine, MotorOffFreezesTheTapeAndMotorOnPlaysTheStoredEcho)
{
    const float rate = 44100.0f;
    auto holder = makeEchoHolder (rate, 0.0f, {false, false, true});

    // One pair records the impulse; the motor is switched off right after.
    runImpulse (*holder, 1, 1.0f, 1.0f);
    holder->setParameter (delayOn, 0.0f);

    const auto stopping = runSilence (*holder, samplesFor (rate, 8.0));
    EXPECT_LE (holder->getEngine().getTapeSpeed(), 0.01f);
    EXPECT_EQ (holder->getEngine().getTargets().motorOn, 0.0f);

    const float stoppedAt = holder->getTapePosition();
    const auto stopped = runSilence (*holder, samplesFor (rate, 1.0));
    // An unchanged position over a whole second shows the tape has stopped, not just slowed.
    EXPECT_EQ (holder->getTapePosition(), stoppedAt);
    EXPECT_LT (peakLevel (stopped.left, 0, stopped.left.size()), 1.0e-4f);
    EXPECT_LT (peakLevel (stopping.left, 0, stopping.left.size()), 0.01f)
        << "the tape stops before the recorded impulse reaches head 3";

    holder->setParameter (delayOn, 1.0f);
    const auto restarted = runSilence (*holder, samplesFor (rate, 4.0));
    // On restart the tape moves on and carries the stored impulse to head 3.
    EXPECT_GT (holder->getTapePosition(), stoppedAt);
    EXPECT_GT (peakLevel (restarted.left, 0, restarted.left.size()), 0.05f);
}

TEST (TapeEngine, ANewEngineWithoutParametersSlowsDownAndStaysNearSilent)
{
    TapeEngineHolder holder (44100.0f, 3u);
    std::vector<float> noise (samplesFor (44100.0f, 3.0));
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (float) ((i * 7919) % 200) / 100.0f - 1.0f;

    const auto out = run (holder, noise, noise);
    const size_t tail = out.left.size() - 1000;

    EXPECT_LT (holder.getEngine().getTapeSpeed(), 0.05f);
    // With no parameters applied, the left gain settles at about 0.000099, the same value the idle
    // ParameterSmoother reaches.
    EXPECT_NEAR (holder.getLeftGain(), 0.000099f, 0.000001f);
    EXPECT_LT (peakLevel (out.left, tail, out.left.size()), 2.0e-4f);
}

TEST (TapeEngine, FullRepeatWithEveryHeadStaysBounded)
{
    TapeEngineHolder holder (48000.0f, 5u);
    auto values = defaultParameters();
    // Every feedback-related control is at its maximum with all heads and the tone filter on. The
    // dry path is off, so the output is pure echo.
    values[repeat] = values[swell] = values[speed] = 1.0f;
    values[head1] = values[head2] = values[head3] = values[toneDefeat] = 1.0f;
    values[inputLeft] = values[inputRight] = 0.0f;
    applyParameters (holder, values);

    std::vector<float> loud (samplesFor (48000.0f, 20.0), 0.0f);
    // One second of a ±4 square wave, far past full scale, followed by 19 s of silence.
    for (size_t i = 0; i < 48000; ++i)
        loud[i] = (i / 50) % 2 ? 4.0f : -4.0f;

    const auto out = run (holder, loud, loud);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::abs (out.left[i]) < 1.5f) << "pair " << i;

    // The last second must still hold echoes, so the bound is not reached just by the feedback
    // dying out.
    EXPECT_GT (peakLevel (out.left, out.left.size() - 48000, out.left.size()), 0.01f)
        << "the feedback keeps the echoes going";

    const auto& tape = holder.getEngine().getTape();
    EXPECT_TRUE (std::all_of (tape.begin(), tape.end(), [] (float v) { return std::abs (v) < 2.5f; }));
}

TEST (TapeEngine, WriteIndexWrapsAndTheSpliceZoneDelaysTheSteps)
{
    // A new engine runs at speed 0.5 with no parameters applied: two or three steps per pair.
    TapeEngine engine (44100.0f, 1u);
    float left = 0.0f, right = 0.0f;
    // Starting at the last step, one pair of two or three steps wraps the write index to below 3.
    TapeEngineTestAccess::placeTape (engine, engine.getTapeLength() - 1);
    engine.process (&left, &right);
    EXPECT_LT (engine.getWriteIndex(), 3u);

    // At the same speed, sub-steps inside the splice zone keep less of the accumulator. Both
    // engines draw the same speed wander.
    auto stepsFrom = [] (bool inSpliceZone)
    {
        TapeEngine tapeEngine (44100.0f, 1u);
        // spliceStart + 1 lies inside the splice zone, while 1000 lies well before it.
        const auto start = inSpliceZone ? (uint64_t) tapeEngine.getLayout().spliceStart + 1 : 1000u;
        TapeEngineTestAccess::placeTape (tapeEngine, start);
        for (int i = 0; i < 40; ++i)
        {
            float l = 0.0f, r = 0.0f;
            tapeEngine.process (&l, &r);
        }
        return (int) (tapeEngine.getWriteIndex() - start);
    };

    const int plain = stepsFrom (false);
    EXPECT_NEAR (plain, 100, 2) << "40 pairs of five sub-steps at speed 0.5";
    EXPECT_LT (stepsFrom (true), plain);
}

TEST (TapeEngine, HugeInputIsRecordedBoundedAndFadesWithinTwoTurns)
{
    for (float huge : {1.0e30f, -3.0e38f, 17.0f})
    {
        SCOPED_TRACE (huge);
        TapeEngineHolder holder (48000.0f, 5u);
        applyParameters (holder, defaultParameters());
        // Four seconds of silence let the tape reach its default speed before the burst.
        runSilence (holder, samplesFor (48000.0f, 4.0));

        const std::vector<float> burst (samplesFor (48000.0f, 0.1), huge);
        run (holder, burst, burst);

        const auto& tape = holder.getEngine().getTape();
        const float loudest = std::abs (*std::max_element (
            tape.begin(), tape.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        // Whatever the input, no tape sample may exceed recordLimit by more than 1 %.
        EXPECT_LE (loudest, TapeEngine::recordLimit * 1.01f);

        // Two turns of the loop at the default speed take 3.2 s; then the echo is back at the hiss.
        const auto after = runSilence (holder, samplesFor (48000.0f, 5.0));
        const auto fourSeconds = samplesFor (48000.0f, 4.0);
        // Only the last second of the 5 s run is checked against the hiss level; the earlier part
        // may still hold echoes.
        EXPECT_LE (peakLevel (after.left, fourSeconds, after.left.size()), 6.0e-4f);
        EXPECT_TRUE (
            std::all_of (after.left.begin(), after.left.end(), [] (float x) { return std::isfinite (x); }));
    }
}
