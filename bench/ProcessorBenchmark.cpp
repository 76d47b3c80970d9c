#include "QuorvelAudioProcessor.h"
#include "TapeEngineHolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 512;

/** A quiet tone, the same in both channels. */
void fillTone (juce::AudioBuffer<float>& buffer, int& phase, double sampleRate)
{
    for (int frame = 0; frame < buffer.getNumSamples(); ++frame, ++phase)
    {
        const auto sample = 0.25f * (float) std::sin (6.283185307 * 440.0 * phase / sampleRate);
        buffer.setSample (0, frame, sample);
        buffer.setSample (1, frame, sample);
    }
}

/** One 512-frame stereo block through processBlock with the default parameters, after two
    seconds of warm-up so that the tape runs at its settled speed. Reported per block and per
    engine-processed frame, so that the processor's share can be compared with the engine's own
    cost per frame (engineFrame below). */
void processBlock (benchmark::State& state)
{
    const auto hostRate = static_cast<double> (state.range (0));
    QuorvelAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, hostRate, blockSize);
    processor.prepareToPlay (hostRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int phase = 0;

    for (int block = 0; block < 2 * (int) hostRate / blockSize; ++block)
    {
        fillTone (buffer, phase, hostRate);
        processor.processBlock (buffer, midi);
    }

    fillTone (buffer, phase, hostRate);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const int engineFramesPerBlock =
        (blockSize + processor.getDecimation()) / (processor.getDecimation() + 1);
    const auto engineFrames = static_cast<double> (state.iterations()) * engineFramesPerBlock;
    state.counters["time_per_engine_frame"] =
        benchmark::Counter (engineFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The engine alone, called the way processBlock calls it: one stereo pair per frame through the
    holder, at the engine rate used for both host rates above. */
void engineFrame (benchmark::State& state)
{
    const auto engineRate = static_cast<float> (state.range (0));
    QuorvelAudioProcessor defaults;
    TapeEngineHolder holder (engineRate, 1u);

    for (int index = 0; index < numParameters; ++index)
        holder.setParameter (index, defaults.parameters[(size_t) index]->getValue());

    juce::AudioBuffer<float> buffer (2, blockSize);
    int phase = 0;

    auto run = [&]
    {
        for (int frame = 0; frame < blockSize; ++frame)
        {
            float left = buffer.getSample (0, frame), right = buffer.getSample (1, frame);
            holder.process (&left, &right);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    };

    for (int block = 0; block < 2 * (int) engineRate / blockSize; ++block)
    {
        fillTone (buffer, phase, engineRate);
        run();
    }

    fillTone (buffer, phase, engineRate);

    for (auto _ : state)
        run();

    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["time_per_engine_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** On a shared machine the fastest of several repetitions is the least disturbed one. */
double fastest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}
} // namespace

BENCHMARK (processBlock)
    ->Arg (48000)
    ->Arg (96000)
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK (engineFrame)->Arg (48000)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastest);
