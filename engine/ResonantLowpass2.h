#pragma once

#include "RelaxedAtomic.h"

#include <algorithm>

/** Two-pole resonant low-pass made of two one-pole stages in series; the difference of the
    stages, scaled by feedbackCoef, is fed back into the first one.

    The states may be cleared from another thread while the audio thread runs the filter, so they
    are relaxed atomics: a filter cleared mid-sample merely restarts from rest.
*/
struct ResonantLowpass2
{
    float cutoffCoef = 0.0f;
    float feedbackCoef = 0.0f;
    RelaxedAtomic<float> state1{0.0f};
    RelaxedAtomic<float> state2{0.0f};

    void setCoefficients (float frequency, float q) noexcept
    {
        cutoffCoef = std::min (0.9999f, std::max (0.0001f, frequency));
        feedbackCoef = q / (1.0f - cutoffCoef) + q;
    }

    float process (float x) noexcept
    {
        const float oldState1 = state1.load();
        const float oldState2 = state2.load();
        const float newState1 =
            ((oldState1 - oldState2) * feedbackCoef + (x - oldState1)) * cutoffCoef + oldState1;
        const float newState2 = (newState1 - oldState2) * cutoffCoef + oldState2;
        state1.store (newState1);
        state2.store (newState2);
        return newState2;
    }

    void reset() noexcept
    {
        state1.store (0.0f);
        state2.store (0.0f);
    }
};
