/*
 * Drives the tape engine holder for instruction counting. quorvelProbeRun sets every parameter to
 * its normalised default and fills one second of a quarter-amplitude 440 Hz tone. It then runs the
 * warm-up pairs through runPairs and the measured pairs through quorvelProbeMeasure. The holder
 * and the tone position carry over, so measurement starts where warm-up stopped.
 */
#include "InstructionProbe.h"

#include "Parameters.h"
#include "TapeEngineHolder.h"

#include <cmath>
#include <vector>

namespace
{
struct ToneInput
{
    std::vector<float> samples;
    size_t position = 0;

    float next()
    {
        const float sample = samples[position];
        // Wraps to the first sample after the last; at 48000 Hz the 48001st pair reads sample 0
        // again.
        position = position + 1 < samples.size() ? position + 1 : 0;
        return sample;
    }
};

__attribute__ ((noinline)) void runPairs (TapeEngineHolder& holder, ToneInput& input, int pairs)
{
    for (int i = 0; i < pairs; ++i)
    {
        float left = input.next(), right = left;
        holder.process (&left, &right);
        // The empty asm takes both results as register inputs, so the compiler must compute them
        // and cannot drop the process call.
        asm volatile("" : : "x"(left), "x"(right));
    }
}
} // namespace

// Kept apart from the warm-up so that the counting script can collect this call alone.
extern "C" __attribute__ ((noinline)) void quorvelProbeMeasure (TapeEngineHolder& holder, ToneInput& input,
                                                                int pairs)
{
    runPairs (holder, input, pairs);
}

void quorvelProbeRun (float sampleRate, int warmUpPairs, int measuredPairs)
{
    TapeEngineHolder holder (sampleRate, 1u);

    for (const auto& row : parameterDefinitions)
        holder.setParameter (row.index, normalisedDefault (row));

    ToneInput input;
    input.samples.resize (static_cast<size_t> (sampleRate));
    for (size_t i = 0; i < input.samples.size(); ++i)
        input.samples[i] = 0.25f * std::sin (6.2831855f * 440.0f * (float) i / sampleRate);

    runPairs (holder, input, warmUpPairs);
    quorvelProbeMeasure (holder, input, measuredPairs);
}
