/*
 * Checks two pieces against fixed numbers: CLibraryRandom, which must yield the same sequence as
 * std::rand after std::srand with the same seed, and WaveLfo, an oscillator fed by such a
 * generator. setRate turns a frequency into a signed 32-bit phase increment that depends on the
 * sample rate and saturates instead of overflowing. next() draws a fresh value on the first call
 * and each time the phase wraps, then holds it until the next wrap.
 */
#include "WaveLfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace
{
/** A seed whose first generator value has the given low 15 bits. */
unsigned int seedWithFirstLowBits (int lowBits)
{
    // Tries seeds in order from 1 and has no upper bound, so it returns only once some seed's
    // first draw has the wanted low 15 bits.
    for (unsigned int seed = 1;; ++seed)
    {
        CLibraryRandom random (seed);
        if ((random.next() & 0x7fff) == lowBits)
            return seed;
    }
}

// Only passed to oscillators whose tests read the phase increment and never call next(), so what
// it yields does not matter.
CLibraryRandom anyGenerator (1);
} // namespace

TEST (CLibraryRandom, GivesTheSequenceOfTheLibrarysRandAfterSrand)
{
    for (const unsigned int seed : {1u, 7u, 1765532400u})
    {
        CLibraryRandom random (seed);
        // Both sides get the same seed, and ASSERT stops at the first mismatch, so one divergence
        // is reported once per seed.
        std::srand (seed);
        for (int draw = 0; draw < 1000; ++draw)
            ASSERT_EQ (random.next(), std::rand()) << "seed " << seed << ", draw " << draw;

        // Seeding again starts the same sequence again.
        random.seed (seed);
        std::srand (seed);
        EXPECT_EQ (random.next(), std::rand()) << "seed " << seed;
    }
}

TEST (WaveLfo, PhaseIncrementsAtTheEngineRates)
{
    struct Case
    {
        float hz;
        int32_t at44100, at48000;
    };

    // Each expected value is close to hz × 2^32 / sample rate: for 1 Hz at 44100, 4294967296 /
    // 44100 ≈ 97391.5. The negative rate gives exactly the negated increment.
    for (const Case& c : {Case{1.0f, 97391, 89478}, Case{1.1f, 107130, 98426}, Case{7.1f, 691480, 635297},
                          Case{-1.0f, -97391, -89478}})
    {
        WaveLfo at44 (44100.0f, anyGenerator), at48 (48000.0f, anyGenerator);
        at44.setRate (c.hz);
        at48.setRate (c.hz);
        EXPECT_EQ (at44.phaseIncrement.load(), c.at44100) << c.hz << " Hz";
        EXPECT_EQ (at48.phaseIncrement.load(), c.at48000) << c.hz << " Hz";
    }

    EXPECT_EQ (WaveLfo (44100.0f, anyGenerator).phaseIncrement.load(), 97391)
        << "a new oscillator runs at 1 Hz";
}

TEST (WaveLfo, RatesBeyondTheIncrementRangeSaturateInsteadOfOverflowing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const int32_t most = std::numeric_limits<int32_t>::max();
    const int32_t least = std::numeric_limits<int32_t>::min();

    struct Case
    {
        float hz;
        int32_t increment;
    };

    // Increments beyond the int32_t range clamp to its ends, and NaN yields 0, the same as a rate
    // of 0.
    for (const Case& c : {Case{1.0e9f, most}, Case{inf, most}, Case{-1.0e9f, least}, Case{-inf, least},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{0.0f, 0}})
    {
        WaveLfo lfo (44100.0f, anyGenerator);
        lfo.setRate (c.hz);
        EXPECT_EQ (lfo.phaseIncrement.load(), c.increment) << c.hz << " Hz";
    }
}

TEST (WaveLfo, FirstCallDrawsAFreshValueSpanningMinusHalfToJustBelowHalf)
{
    struct Case
    {
        int lowBits;
        float value;
    };

    // The value is lowBits / 32768 − 0.5, so 0 gives −0.5 and 32767 gives 32767 / 32768 − 0.5 ≈
    // 0.4999692; +0.5 is never reached.
    for (const Case& c : {Case{0, -0.5f}, Case{0x7fff, 0.4999692f}})
    {
        const unsigned int seed = seedWithFirstLowBits (c.lowBits);
        CLibraryRandom random (seed);
        WaveLfo lfo (44100.0f, random);
        EXPECT_FLOAT_EQ (lfo.next(), c.value) << "low bits " << c.lowBits;
    }
}

TEST (WaveLfo, DrawsOncePerPeriodAndHoldsTheValueMeanwhile)
{
    CLibraryRandom random (7);
    WaveLfo lfo (44100.0f, random);
    lfo.setRate (7.1f);

    float value = lfo.next();
    // The draw above was call 1, so intervals count from there.
    long lastChange = 1;
    int changes = 0;

    for (long call = 2; call <= 44100 * 2; ++call)
    {
        const float next = lfo.next();

        if (next != value)
        {
            const long interval = call - lastChange;
            // 44100 / 7.1 ≈ 6211.3 calls per period, so the gap between draws is 6211 or 6212
            // calls.
            EXPECT_TRUE (interval == 6211 || interval == 6212) << "call " << call;
            lastChange = call;
            value = next;
            ++changes;
        }
    }

    // 88200 calls span about 14.2 periods, giving 14 fresh draws after the first.
    EXPECT_EQ (changes, 14);

    // A rate change takes effect from the next call, yet the value is held until the phase wraps.
    lfo.setRate (1.0f);
    EXPECT_EQ (lfo.next(), value);
}
