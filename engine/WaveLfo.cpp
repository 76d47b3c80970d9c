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
    phaseIncrement.store (truncateToInt32 (((hz * 256.0f) / sampleRate) * 16777216.0f));
}

float WaveLfo::next() noexcept
{
    const auto increment = static_cast<uint32_t> (phaseIncrement.load());
    phase += increment;

    // True when the addition wrapped past 2^32, or when the phase started from 0.
    if (phase <= increment)
        heldValue = static_cast<float> (random.next() & 0x7fff) * 3.051757e-5f - 0.5f;

    return heldValue;
}
