// One 512-frame process call of the built VST3 plug-in carrying many MIDI events, through the raw
// VST3 interfaces as a host makes it: controller changes in the event list, or the points of a
// MIDI-controller parameter's queue. The cost per event should not grow with their number; the
// fitted complexity and the time per event are reported. Beyond 8192 events in one call the
// plug-in drops the rest, so the largest counts cost about as much as 8192.
#include "RawVst3Events.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace RawVst3Host;

constexpr int32 blockLength = 512;
constexpr uint8 swellController = 7;

Module& pluginModule()
{
    static Module module (QUORVEL_VST3_BINARY);
    return module;
}

/** The plug-in set up as a host sets up an effect with MIDI, and one block of a quiet tone. */
struct Instance
{
    Instance()
        : plugin (pluginModule())
        , controller (pluginModule(), plugin)
        , input ((size_t) blockLength)
        , output ((size_t) blockLength)
    {
        plugin.prepare (blockLength);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.25f * (float) std::sin (0.05 * (double) i);
    }

    void process (const BlockEvents& with)
    {
        plugin.process (input.data(), output.data(), blockLength, with);
        benchmark::DoNotOptimize (output.data());
    }

    Component plugin;
    Controller controller;
    std::vector<float> input, output;
};

void reportPerEvent (benchmark::State& state)
{
    state.SetComplexityN (state.range (0));
    state.counters["time_per_event"] =
        benchmark::Counter ((double) state.iterations() * (double) state.range (0),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void controllerEventsInOneBlock (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    Instance instance;
    EventList events;
    for (int i = 0; i < count; ++i)
        events.events.push_back (
            controllerEvent ((int32) ((int64) i * blockLength / count), swellController, (int8) (i % 128)));

    for (auto _ : state)
        instance.process ({&events});

    reportPerEvent (state);
}

void controllerParameterQueueOfOneBlock (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    Instance instance;
    ParameterChanges changes;
    auto& queue = changes.add (parameterForController (instance.controller, 0, swellController));
    for (int i = 0; i < count; ++i)
        queue.points.emplace_back ((int32) ((int64) i * blockLength / count), (i % 128 + 0.5) / 128.0);

    for (auto _ : state)
        instance.process ({nullptr, &changes});

    reportPerEvent (state);
}

BENCHMARK (controllerEventsInOneBlock)->RangeMultiplier (2)->Range (256, 8192)->Complexity();
BENCHMARK (controllerEventsInOneBlock)->Arg (100000);
BENCHMARK (controllerParameterQueueOfOneBlock)->RangeMultiplier (2)->Range (256, 8192)->Complexity();
BENCHMARK (controllerParameterQueueOfOneBlock)->Arg (10000);
} // namespace
