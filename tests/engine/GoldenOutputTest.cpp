#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace EngineTest;

namespace
{
uint64_t fnv1a (uint64_t hash, float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);

    for (int byte = 0; byte < 4; ++byte)
    {
        hash ^= (bits >> (8 * byte)) & 0xffu;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

/** Runs a fixed programme through a seeded engine and hashes every output bit: a chord, noise
    bursts and parameter moves that pass through the splice zone, the tone filter, the limiter
    and a motor stop and restart. */
uint64_t goldenChecksum (float rate)
{
    TapeEngineHolder holder (rate, 20240601u);
    auto values = defaultParameters();
    values[head1] = values[head2] = 1.0f;
    values[repeat] = 0.85f;
    values[speed] = 0.9f;
    applyParameters (holder, values);

    uint64_t hash = 0xcbf29ce484222325ull;
    uint32_t noise = 1;
    const auto pairs = (int) samplesFor (rate, 4.0);

    for (int i = 0; i < pairs; ++i)
    {
        if (i == pairs / 4)
            holder.setParameter (toneDefeat, 1.0f);
        if (i == pairs / 2)
            holder.setParameter (delayOn, 0.0f);
        if (i == pairs * 5 / 8)
            holder.setParameter (delayOn, 1.0f);
        if (i == pairs * 3 / 4)
            holder.setParameter (tone, 0.2f);

        noise = noise * 1664525u + 1013904223u;
        const float t = (float) i / rate;
        const bool burst = (i / 4000) % 5 == 0;
        float left =
            0.4f * std::sin (t * 1382.3f) + (burst ? (float) (noise >> 8) / 16777216.0f - 0.5f : 0.0f);
        float right = 0.3f * std::sin (t * 2073.5f);

        holder.process (&left, &right);
        hash = fnv1a (fnv1a (hash, left), right);
    }
    return hash;
}
} // namespace

// Any change to the engine's arithmetic, its order of operations or its random draws changes
// these checksums. When a change of the sound is intended, run this test, check that the new
// sound is right (listen, or compare the outputs before and after), then replace the numbers
// with the "Which is" values that the failure prints.
TEST (TapeEngineGolden, FixedSeedInputAndParametersGiveTheSameOutputBits)
{
    EXPECT_EQ (goldenChecksum (44100.0f), 0xfeb58286b19626faull);
    EXPECT_EQ (goldenChecksum (48000.0f), 0xd514e17fed059dd1ull);
}
