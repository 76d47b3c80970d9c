#pragma once

#include "TapeEngine.h"
#include "TapeEngineHolder.h"

#include <array>
#include <vector>

namespace EngineTest
{
enum ParameterIndex
{
    inputLeft,
    inputRight,
    swell,
    repeat,
    tone,
    speed,
    head1,
    head2,
    head3,
    toneDefeat,
    delayOn
};

using ParameterValues = std::array<float, 11>;

/** The normalised defaults of the eleven parameters. */
inline ParameterValues defaultParameters()
{
    const float half = 64.0f / 127.0f;
    return {1.0f, 1.0f, half, half, 1.0f, half, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
}

/** Applies every value in index order, as the processor does for a new engine. */
inline void applyParameters (TapeEngineHolder& holder, const ParameterValues& values)
{
    for (int index = 0; index < (int) values.size(); ++index)
        holder.setParameter (index, values[(size_t) index]);
}

struct StereoBuffer
{
    std::vector<float> left, right;
};

/** Runs the holder over the given inputs and returns the outputs. */
inline StereoBuffer run (TapeEngineHolder& holder, const std::vector<float>& leftIn,
                         const std::vector<float>& rightIn)
{
    StereoBuffer out{leftIn, rightIn};

    for (size_t i = 0; i < out.left.size(); ++i)
        holder.process (&out.left[i], &out.right[i]);

    return out;
}

inline StereoBuffer runSilence (TapeEngineHolder& holder, size_t pairs)
{
    const std::vector<float> silence (pairs, 0.0f);
    return run (holder, silence, silence);
}

inline size_t samplesFor (float sampleRate, double seconds)
{
    return static_cast<size_t> (sampleRate * seconds);
}
} // namespace EngineTest
