#include "Parameters.h"
#include "TapeEngineHolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int pairsPerIteration = 512;

/** Cost of one stereo sample pair through the holder with the default parameters, fed with a
    quiet tone after two seconds of warm-up so that the tape runs at its settled speed. */
void processPairs (benchmark::State& state)
{
    const auto sampleRate = static_cast<float> (state.range (0));
    TapeEngineHolder holder (sampleRate, 1u);

    for (const auto& row : parameterDefinitions)
        holder.setParameter (row.index, normalisedDefault (row));

    std::vector<float> input (static_cast<size_t> (sampleRate));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.25f * std::sin (6.2831855f * 440.0f * (float) i / sampleRate);

    size_t position = 0;
    auto processBlock = [&]
    {
        for (int i = 0; i < pairsPerIteration; ++i)
        {
            float left = input[position], right = input[position];
            holder.process (&left, &right);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
            position = position + 1 < input.size() ? position + 1 : 0;
        }
    };

    for (int block = 0; block < 2 * (int) sampleRate / pairsPerIteration; ++block)
        processBlock();

    for (auto _ : state)
        processBlock();

    const auto pairs = static_cast<double> (state.iterations()) * pairsPerIteration;
    state.SetItemsProcessed (static_cast<int64_t> (pairs));
    state.counters["time_per_pair"] =
        benchmark::Counter (pairs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    // Seconds of audio per second of one core (shown per second, hence the "/s").
    state.counters["realtime_factor"] = benchmark::Counter (pairs / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processPairs)->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
