/*
 * Starts the oscillator at 1 Hz; rates become 32-bit phase steps.
 */
#include "WaveLfo.h"

#include "FloatConversions.h"

WaveLfo::WaveLfo (float rate, CLibraryRandom& generator)
    : sampleRate (rate)
    , random (generator)
{
    setRate (1.0f);
}

void WaveLfo::setRate (float hz) noexcept
{
    // 256 × 2^24 = 2^32, so the phase wraps once per period.
    phaseIncrement.store (truncateToInt32 (((hz * 256.0f) / sampleRate) * 16777216.0f));
}
