#pragma once

#include "CLibraryRandom.h"
#include "RelaxedAtomic.h"

#include <cstdint>

/** Sample-and-hold of uniform random values: a 32-bit phase accumulator runs at the set rate and
    a new value is drawn from the engine's C library generator once per period.

    The increment is written by whichever thread changes the Speed parameter, hence atomic.
*/
class WaveLfo
{
public:
    /** Draws its values from the given generator, which must outlive the oscillator. */
    WaveLfo (float sampleRate, CLibraryRandom& random);

    /** Sets the rate in Hz from the next call of next() on; the phase and held value stay. */
    void setRate (float hz) noexcept;

    /** Advances the phase by one engine sample; returns the held value in [-0.5, 0.5). */
    float next() noexcept
    {
        const auto increment = static_cast<uint32_t> (phaseIncrement.load());
        phase += increment;

        // True when the addition wrapped past 2^32, or when the phase started from 0.
        if (phase <= increment)
            heldValue = static_cast<float> (random.next() & 0x7fff) * 3.051757e-5f - 0.5f;

        return heldValue;
    }

    float sampleRate;
    float heldValue = 0.0f;
    uint32_t phase = 0;
    RelaxedAtomic<int32_t> phaseIncrement{0};
    CLibraryRandom& random;
};
