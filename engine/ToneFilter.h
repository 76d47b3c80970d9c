#pragma once

#include "RelaxedAtomic.h"

/** State-variable filter with its damping fixed at 1, used as a low-pass.

    The coefficient is written by whichever thread changes the Tone parameter, hence atomic; the
    states belong to the thread that runs the filter.
*/
struct ToneFilter
{
    float invSampleRate = 0.0f;
    RelaxedAtomic<float> coefficient{0.0f};
    float low = 0.0f;
    float band = 0.0f;

    float process (float x) noexcept
    {
        const float coef = coefficient.load();
        const float oldBand = band;
        low = coef * oldBand + low;
        const float high = (x - low) - oldBand;
        band = high * coef + oldBand;
        return low;
    }

    void reset() noexcept
    {
        low = 0.0f;
        band = 0.0f;
    }
};
