#pragma once

#include "Parameters.h"
#include "TapeEngine.h"
#include "TapeEngineHolder.h"
#include "TapeEngineTestAccess.h"

#include <array>
#include <vector>

namespace EngineTest
{
using namespace Parameter;

using ParameterValues = std::array<float, numParameters>;

/** The normalised defaults of the eleven parameters. */
inline ParameterValues defaultParameters()
{
    ParameterValues values{};
    for (const auto& row : parameterDefinitions)
        values[(size_t) row.index] = normalisedDefault (row);
    return values;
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
