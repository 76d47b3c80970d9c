#pragma once

// One measurement of the tape echo, shared by the Windows host test (the plug-in under Wine and the
// engine in the same process) and the Linux reference program (the engine built for Linux):
// impulses at 48000 Hz after the tape has come up to speed, and where and how loud their first
// echoes come back.

#include "ParameterDefinitions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace EchoProbe
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The tape starts slower than its nominal speed and takes seconds to settle; six seconds leave
// less than a sample of the echo's delay to the ramp.
constexpr int settleBlocks = 6 * 48000 / blockSize;
constexpr int listenBlocks = 48000 / 2 / blockSize;
constexpr float impulseLevel = 0.5f;

// The tape records an impulse over the tape steps that fall into its frame: five at full speed,
// but four or six when the random speed wander tips the step accumulator, which makes that one
// echo a fifth quieter or louder. The median over several impulses is the echo of the usual case.
constexpr int impulseCount = 9;

// Skips the dry impulse and the first moments after it; the first echo comes after 70 ms.
constexpr int firstEchoSearchStart = 480;
constexpr int levelWindow = 300;

// The parameter values (normalised) of the measurement: the defaults with the tape at full speed
// and only the first playback head, so that the echo comes early and the random speed wander has
// the least effect.
inline std::array<float, numParameters> parameterValues()
{
    std::array<float, numParameters> values{};
    for (const auto& row : parameterDefinitions)
        values[(size_t) row.index] = normalisedDefault (row);

    values[Parameter::speed] = 1.0f;
    values[Parameter::head1] = 1.0f;
    values[Parameter::head3] = 0.0f;
    return values;
}

struct Figures
{
    float dry = 0;     // the left output at the impulse
    int position = -1; // frames from the impulse to the echo's peak
    float peak = 0;    // |left| at the peak
    float rms = 0;     // RMS of the left output over levelWindow frames each side of the peak
};

// The first echo in what the left output gave after one impulse.
inline Figures firstEcho (const std::vector<float>& heard)
{
    Figures figures;
    figures.dry = heard[0];
    for (int i = firstEchoSearchStart; i < (int) heard.size(); ++i)
    {
        if (std::abs (heard[(size_t) i]) > figures.peak)
        {
            figures.peak = std::abs (heard[(size_t) i]);
            figures.position = i;
        }
    }

    if (figures.position < levelWindow || figures.position + levelWindow > (int) heard.size())
        return figures;

    double sumOfSquares = 0;
    for (int i = figures.position - levelWindow; i < figures.position + levelWindow; ++i)
        sumOfSquares += (double) heard[(size_t) i] * heard[(size_t) i];
    figures.rms = (float) std::sqrt (sumOfSquares / (2 * levelWindow));
    return figures;
}

template <typename Value>
Value median (std::vector<Value> values)
{
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

// processBlock (float* left, float* right, int numFrames) processes one block in place. Each
// figure of the result is the median over the impulses.
template <typename ProcessBlock>
Figures measure (ProcessBlock&& processBlock)
{
    std::vector<float> left (blockSize), right (blockSize);

    for (int block = 0; block < settleBlocks; ++block)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        processBlock (left.data(), right.data(), blockSize);
    }

    std::vector<float> dry, peak, rms;
    std::vector<int> position;
    for (int impulse = 0; impulse < impulseCount; ++impulse)
    {
        std::vector<float> heard;
        for (int block = 0; block < listenBlocks; ++block)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            if (block == 0)
                left[0] = right[0] = impulseLevel;
            processBlock (left.data(), right.data(), blockSize);
            heard.insert (heard.end(), left.begin(), left.end());
        }

        const auto figures = firstEcho (heard);
        dry.push_back (figures.dry);
        position.push_back (figures.position);
        peak.push_back (figures.peak);
        rms.push_back (figures.rms);
    }

    return {median (dry), median (position), median (peak), median (rms)};
}
} // namespace EchoProbe
