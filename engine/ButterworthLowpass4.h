#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** Four-pole Butterworth low-pass, two biquad sections in direct form II, whose cutoff may be
    set anew on every sample.

    The cascade's gain at 0 Hz is 0.5, not 1.
*/
struct ButterworthLowpass4
{
    struct Section
    {
        float a1 = 0.0f, a2 = 0.0f;
    };

    struct SectionState
    {
        float w1 = 0.0f, w2 = 0.0f;
    };

    float fourRateSquared = 0.0f;
    float twoRate = 0.0f;
    float piOverRate = 0.0f;
    Section section1, section2;
    SectionState state1, state2;
    float gain = 0.0f;
    float minCutoff = 0.0f;
    float maxCutoff = 0.0f;

    // The clamped cutoff and resonance of the coefficients above: the engine sets the cutoff on
    // every sample, often to the value it already has, and then nothing needs computing.
    float coefficientCutoff = std::numeric_limits<float>::quiet_NaN();
    float coefficientResonance = std::numeric_limits<float>::quiet_NaN();

    void setSampleRate (float rate) noexcept
    {
        const float pi = 4.0f * std::atan (1.0f);
        fourRateSquared = rate * 4.0f * rate;
        twoRate = rate + rate;
        piOverRate = pi / rate;
        minCutoff = 0.01f * rate;
        maxCutoff = 0.45f * rate;
        coefficientCutoff = std::numeric_limits<float>::quiet_NaN();
    }

    void setCutoff (float cutoff, float resonance) noexcept
    {
        // The clamps keep the tangent's argument inside [0.01 pi, 0.45 pi], so W stays finite
        // and positive.
        const float fc = cutoff < minCutoff ? minCutoff : std::min (maxCutoff, cutoff);
        const float res = resonance < 0.0f ? 0.0f : std::min (1.0f, resonance);

        if (fc == coefficientCutoff && res == coefficientResonance)
            return;

        coefficientCutoff = fc;
        coefficientResonance = res;

        const float warped = std::tan (fc * piOverRate) * twoRate;
        const float inv = 1.0f / (warped * warped);
        // The bilinear transform's B is 2 - inv * 8 rate^2; doubling is exact in floating point,
        // so twice inv * 4 rate^2 gives the very same value.
        const float invTimesFourRateSquared = inv * fourRateSquared;
        const float k = invTimesFourRateSquared + 1.0f;
        const float b = 2.0f - (invTimesFourRateSquared + invTimesFourRateSquared);

        const float norm1 = computeSection (section1, 0.765367f, res, warped, k, b);
        const float norm2 = computeSection (section2, 1.847759f, res, warped, k, b);
        gain = (norm1 * 0.5f) * norm2;
    }

    float process (float x) noexcept
    {
        const float y = runSection (section1, state1, gain * x);
        return runSection (section2, state2, y);
    }

private:
    float computeSection (Section& section, float damping, float res, float warped, float k,
                          float b) const noexcept
    {
        const float d = damping / (res * 6.0f + 1.0f) / warped * twoRate;
        const float norm = 1.0f / (d + k);
        section.a1 = b * norm;
        section.a2 = (k - d) * norm;
        return norm;
    }

    static float runSection (const Section& section, SectionState& state, float input) noexcept
    {
        const float w = input - section.a1 * state.w1 - section.a2 * state.w2;
        const float out = (2.0f * state.w1 + w) + state.w2;
        state.w2 = state.w1;
        state.w1 = w;
        return out;
    }
};
