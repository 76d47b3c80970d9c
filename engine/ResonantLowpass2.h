#pragma once

#include <algorithm>

/** Two-pole resonant low-pass made of two one-pole stages in series; the difference of the
    stages, scaled by feedbackCoef, is fed back into the first one.
*/
struct ResonantLowpass2
{
    float cutoffCoef = 0.0f;
    float feedbackCoef = 0.0f;
    float state1 = 0.0f;
    float state2 = 0.0f;

    void setCoefficients (float frequency, float q) noexcept
    {
        cutoffCoef = std::min (0.9999f, std::max (0.0001f, frequency));
        feedbackCoef = q / (1.0f - cutoffCoef) + q;
    }

    float process (float x) noexcept { return step (x, state1, state2); }

    /** One sample on states that the caller keeps, e.g. in registers across several samples. */
    float step (float x, float& s1, float& s2) const noexcept
    {
        s1 = ((s1 - s2) * feedbackCoef + (x - s1)) * cutoffCoef + s1;
        s2 = (s1 - s2) * cutoffCoef + s2;
        return s2;
    }

    void reset() noexcept
    {
        state1 = 0.0f;
        state2 = 0.0f;
    }
};
