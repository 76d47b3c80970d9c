#pragma once

#include "RelaxedAtomic.h"

/** State-variable filter with its damping fixed at 1, used as a low-pass.

    The coefficient is written by whichever thread changes the Tone parameter and the states are
    cleared from other threads too, so all of them are relaxed atomics.
*/
struct ToneFilter
{
    float invSampleRate = 0.0f;
    RelaxedAtomic<float> coefficient{0.0f};
    RelaxedAtomic<float> low{0.0f};
    RelaxedAtomic<float> band{0.0f};
    RelaxedAtomic<float> high{0.0f};

    float process (float x) noexcept
    {
        const float coef = coefficient.load();
        const float oldBand = band.load();
        const float newLow = coef * oldBand + low.load();
        const float newHigh = (x - newLow) - oldBand;
        low.store (newLow);
        high.store (newHigh);
        band.store (newHigh * coef + oldBand);
        return newLow;
    }

    void reset() noexcept
    {
        low.store (0.0f);
        band.store (0.0f);
        high.store (0.0f);
    }
};
