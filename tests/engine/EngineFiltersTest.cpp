/*
 * Unit tests for the engine's small building blocks: the fourth-order lowpass, the resonant
 * two-pole lowpass, the parameter smoother, the tone filter and the saturation curve. The lowpass
 * tests never check coefficient values directly. Instead they compare the coefficient set of a
 * filter given a clamped or re-set input with that of a fresh filter given the in-range value, so
 * both must reach identical floats. The other tests drive a filter with constant input and then
 * read its public state and coefficient fields.
 */
#include "ButterworthLowpass4.h"
#include "ParameterSmoother.h"
#include "ResonantLowpass2.h"
#include "TapeEngine.h"
#include "ToneFilter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Snapshot of a ButterworthLowpass4's coefficients, one a1 and one a2 per section plus the shared
// gain, so two filters can be compared field by field.
struct Coefficients
{
    float a1[2], a2[2], gain;
};

// Builds a default filter and sets the rate before the cutoff. A new filter each call makes the
// result depend only on the three arguments.
Coefficients cutoffCoefficients (float rate, float cutoff, float resonance)
{
    ButterworthLowpass4 filter;
    filter.setSampleRate (rate);
    filter.setCutoff (cutoff, resonance);
    return {{filter.section1.a1, filter.section2.a1}, {filter.section1.a2, filter.section2.a2}, filter.gain};
}

// Uses exact equality, not a tolerance, because a clamped input must produce the very same floats
// as the in-range value it clamps to.
void expectSameCoefficients (const Coefficients& a, const Coefficients& b)
{
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ (a.a1[s], b.a1[s]);
        EXPECT_EQ (a.a2[s], b.a2[s]);
    }
    EXPECT_EQ (a.gain, b.gain);
}
} // namespace

TEST (ButterworthLowpass4, CutoffAndResonanceAreClampedToTheirRanges)
{
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float cutoff, resonance, clampedCutoff, clampedResonance;
    };

    for (float rate : {44100.0f, 48000.0f})
    {
        // The clamp bounds are 1 % and 45 % of the rate, e.g. 441 Hz and 19845 Hz at 44100 Hz.
        const float low = rate * 0.01f, high = rate * 0.45f;

        // Each case pairs an input with the value it must act as. Zero, negative, half the floor
        // and infinity are tried for cutoff; -0.5 and 7 for resonance must act as 0 and 1.
        for (const Case& c :
             {Case{0.0f, 0.0f, low, 0.0f}, Case{-1000.0f, 0.0f, low, 0.0f}, Case{low * 0.5f, 0.0f, low, 0.0f},
              Case{rate, 0.0f, high, 0.0f}, Case{inf, 0.0f, high, 0.0f}, Case{1000.0f, -0.5f, 1000.0f, 0.0f},
              Case{1000.0f, 7.0f, 1000.0f, 1.0f}})
        {
            SCOPED_TRACE (testing::Message()
                          << "rate " << rate << " cutoff " << c.cutoff << " resonance " << c.resonance);
            expectSameCoefficients (cutoffCoefficients (rate, c.cutoff, c.resonance),
                                    cutoffCoefficients (rate, c.clampedCutoff, c.clampedResonance));
        }
    }
}

// Repeating setCutoff, or changing the rate in between, must leave coefficients computed only from
// the latest rate, cutoff and resonance.
TEST (ButterworthLowpass4, ACutoffSetAgainGivesTheSameCoefficientsAsAFreshFilter)
{
    ButterworthLowpass4 filter;
    filter.setSampleRate (44100.0f);
    filter.setCutoff (3000.0f, 0.0f);
    filter.setCutoff (3000.0f, 0.0f);
    expectSameCoefficients (
        cutoffCoefficients (44100.0f, 3000.0f, 0.0f),
        {{filter.section1.a1, filter.section2.a1}, {filter.section1.a2, filter.section2.a2}, filter.gain});

    filter.setCutoff (3000.0f, 0.5f);
    filter.setCutoff (9000.0f, 0.5f);
    // The rate change is followed by a new setCutoff, and only the coefficients after that call
    // are checked.
    filter.setSampleRate (48000.0f);
    filter.setCutoff (9000.0f, 0.5f);
    expectSameCoefficients (
        cutoffCoefficients (48000.0f, 9000.0f, 0.5f),
        {{filter.section1.a1, filter.section2.a1}, {filter.section1.a2, filter.section2.a2}, filter.gain});
}

// A steady 0.8 input settling at 0.4 means a DC gain of one half at every cutoff tried.
TEST (ButterworthLowpass4, PassesAConstantAtHalfItsLevel)
{
    for (float cutoff : {500.0f, 7200.0f, 20000.0f})
    {
        ButterworthLowpass4 filter;
        filter.setSampleRate (48000.0f);
        float out = 0.0f;

        // 20000 samples at 48 kHz, about 0.42 s, give the 500 Hz case time to settle. setCutoff
        // runs every sample and must not disturb the steady state.
        for (int i = 0; i < 20000; ++i)
        {
            filter.setCutoff (cutoff, 0.0f);
            out = filter.process (0.8f);
        }

        EXPECT_NEAR (out, 0.4f, 5.0e-5f) << "cutoff " << cutoff;
    }
}

TEST (ResonantLowpass2, FrequencyIsLimitedAndFeedbackFollowsTheResonance)
{
    struct Case
    {
        float frequency, q, cutoffCoef, feedbackCoef;
    };

    // Frequencies at or below 0 give a cutoffCoef of 0.0001, and those at or above 1 give 0.9999.
    // feedbackCoef is expected to equal q / (1 - cutoffCoef) + q; for 0.03 and q 0.5 that is 0.5 /
    // 0.97 + 0.5 = 1.0154639.
    for (const Case& c : {Case{0.0f, 0.5f, 0.0001f, 0.5f / (1.0f - 0.0001f) + 0.5f},
                          Case{-3.0f, 0.5f, 0.0001f, 0.5f / (1.0f - 0.0001f) + 0.5f},
                          Case{1.0f, 0.25f, 0.9999f, 0.25f / (1.0f - 0.9999f) + 0.25f},
                          Case{12.0f, 0.25f, 0.9999f, 0.25f / (1.0f - 0.9999f) + 0.25f},
                          Case{0.03f, 0.5f, 0.03f, 1.0154639f}})
    {
        ResonantLowpass2 filter;
        filter.setCoefficients (c.frequency, c.q);
        EXPECT_FLOAT_EQ (filter.cutoffCoef, c.cutoffCoef) << "frequency " << c.frequency;
        EXPECT_FLOAT_EQ (filter.feedbackCoef, c.feedbackCoef) << "frequency " << c.frequency;
    }
}

// After 5000 samples of -0.6, state2 equals the input, so the gain at DC is one. reset must zero
// both states but keep the coefficients.
TEST (ResonantLowpass2, PassesAConstantAtFullLevelAndResetKeepsTheCoefficients)
{
    ResonantLowpass2 filter;
    filter.setCoefficients (0.11f, 0.71f);

    for (int i = 0; i < 5000; ++i)
        filter.process (-0.6f);

    EXPECT_NEAR (filter.state2, -0.6f, 1.0e-6f);

    filter.reset();
    EXPECT_EQ (filter.state1, 0.0f);
    EXPECT_EQ (filter.state2, 0.0f);
    EXPECT_EQ (filter.cutoffCoef, 0.11f);
}

// The first step from 0 toward 1 gives about 0.0100010, roughly one percent of the gap. After 459
// steps the state is above 0.99. Driven toward 0 for 10000 steps, it settles near 0.000099 and
// stays positive rather than reaching zero.
TEST (ParameterSmoother, GlidesAboutOnePercentPerStepAndSettlesAboveItsTarget)
{
    ParameterSmoother rising;
    EXPECT_NEAR (rising.next (1.0f), 0.0100010f, 1.0e-7f);

    for (int i = 1; i < 459; ++i)
        rising.next (1.0f);

    EXPECT_GT (rising.state, 0.99f);

    ParameterSmoother idle;
    for (int i = 0; i < 10000; ++i)
        idle.next (0.0f);

    EXPECT_NEAR (idle.state, 0.000099f, 0.000001f);
    EXPECT_GT (idle.state, 0.0f);
}

// With coefficient 0 the output is the held low state whatever the input. reset clears low and
// band but keeps the atomic coefficient, so the first output from rest is 0.
TEST (ToneFilter, ZeroCoefficientHoldsTheLowStateAndResetClearsEverything)
{
    ToneFilter filter;
    filter.coefficient = 0.5f;

    for (int i = 0; i < 10; ++i)
        filter.process (1.0f);

    const float held = filter.low;
    ASSERT_NE (held, 0.0f);

    filter.coefficient = 0.0f;
    EXPECT_EQ (filter.process (-1.0f), held);
    EXPECT_EQ (filter.process (0.3f), held);

    filter.coefficient = 0.25f;
    filter.reset();
    EXPECT_EQ (filter.low, 0.0f);
    EXPECT_EQ (filter.band, 0.0f);
    EXPECT_EQ (filter.coefficient.load(), 0.25f);
    EXPECT_EQ (filter.process (1.0f), 0.0f);
}

// saturate must give exactly ±1 at and beyond magnitude one, including the infinities. Inside that
// range, 0 maps to 0 and ±0.5 to exactly ±0.6875.
TEST (TapeEngine, SaturationIsExactlyPlusMinusOneAtAndBeyondOne)
{
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float in, out;
    };

    for (const Case& c : {Case{1.0f, 1.0f}, Case{1.0001f, 1.0f}, Case{50.0f, 1.0f}, Case{inf, 1.0f},
                          Case{-1.0f, -1.0f}, Case{-3.5f, -1.0f}, Case{-inf, -1.0f}, Case{0.0f, 0.0f},
                          Case{0.5f, 0.6875f}, Case{-0.5f, -0.6875f}})
        EXPECT_EQ (TapeEngine::saturate (c.in), c.out) << "input " << c.in;
}
