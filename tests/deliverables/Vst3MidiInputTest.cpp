// MIDI as hosts hand it to the plug-in through the raw VST3 interfaces: controller events and
// system exclusive messages in the event list, and the parameters that stand for MIDI controllers
// in the parameter changes. Each case checks what the events did (the mapped parameter, read back
// from the saved state) and counts the allocations of the process calls that carried them.
#include "CountedAllocations.h"
#include "RawVst3Events.h"
#include "RawVst3Suite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using namespace RawVst3Host;

constexpr int32 blockLength = 512;

// The MIDI events one process call takes (README, Robustness); later ones are dropped.
constexpr int eventCapacity = 8192;

// Parameters of the plug-in with the controller each follows on every channel.
struct MappedParameter
{
    const char* id;
    uint8 controller;
};
constexpr MappedParameter swell{"pot_swl", 7}, speed{"btn_spd", 91}, repeat{"btn_rpt", 92},
    tone{"btn_ton", 93};

// A controller value for the i-th event of a case, different from its neighbours.
int8 valueOfEvent (int i)
{
    return (int8) ((i * 7 + 3) % 128);
}

// The normalised value that a stand-in parameter turns into the controller value given.
double standInValueFor (int controllerValue)
{
    return (controllerValue + 0.5) / 128.0;
}

// The plug-in as a host sets it up for an effect with MIDI: buses activated, the controller
// connected, processing started with blocks of blockLength frames (or the size given).
struct Instance
{
    explicit Instance (Module& module, int32 announcedBlockSize = blockLength)
        : plugin (module)
        , controller (module, plugin)
    {
        plugin.prepare (announcedBlockSize);
    }

    // The normalised value of a parameter as the saved state holds it.
    double parameter (const MappedParameter& which)
    {
        const auto state = plugin.getState();
        const std::string text (state.begin(), state.end());
        const auto key = std::string ("ID=\"") + which.id + "\" ValueFloat=\"";
        const auto at = text.find (key);
        return at == std::string::npos ? -1.0 : std::strtod (text.c_str() + at + key.size(), nullptr);
    }

    // One block of a quiet input; the output starts as NaN, which the plug-in never writes.
    const std::vector<float>& process (const BlockEvents& with, int32 numSamples = blockLength)
    {
        input.assign ((size_t) numSamples, 0.0f);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.25f * (float) std::sin (0.05 * (double) i);
        output.assign ((size_t) numSamples, std::nanf (""));
        EXPECT_EQ (plugin.process (input.data(), output.data(), numSamples, with), kResultTrue);
        EXPECT_TRUE (std::none_of (output.begin(), output.end(), [] (float s) { return std::isnan (s); }))
            << "the block was not written";
        return output;
    }

    // The first blocks may set up what lives for the component's life.
    void warmUp()
    {
        EventList few;
        for (int i = 0; i < 8; ++i)
            few.events.push_back (controllerEvent (i * 10, 1, (int8) i));
        for (int block = 0; block < 3; ++block)
            process ({&few});
    }

    Component plugin;
    Controller controller;
    std::vector<float> input, output;
};

void expectNoAllocationIn (long count)
{
    if (CountedAllocations::seesPluginAllocations())
    {
        EXPECT_EQ (count, 0) << "allocations in the process call";
    }
}

using Vst3MidiInput = ModuleSuite;

TEST_F (Vst3MidiInput, ControllerBurstsTakeEffectUpToTheCapacityWithoutAllocating)
{
    for (const int count : {400, 5000, eventCapacity, eventCapacity + 1, 100000})
    {
        SCOPED_TRACE (std::to_string (count) + " controller events in one block");
        Instance instance (*module);
        instance.warmUp();

        EventList burst;
        for (int i = 0; i < count; ++i)
            burst.events.push_back (controllerEvent ((int32) ((int64) i * blockLength / count),
                                                     swell.controller, valueOfEvent (i)));

        expectNoAllocationIn (CountedAllocations::during ([&] { instance.process ({&burst}); }));

        const auto lastTaken = std::min (count, eventCapacity) - 1;
        EXPECT_NEAR (instance.parameter (swell), valueOfEvent (lastTaken) / 127.0, 1e-6);
    }
}

TEST_F (Vst3MidiInput, SystemExclusiveOfAnySizeIsIgnored)
{
    // The sizes come from the host; the last ones claim more than the bytes behind the pointer.
    std::vector<uint8> bytes (1 << 20, 0x42);
    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    const struct
    {
        const char* what;
        const uint8* data;
        uint32 size;
        int repeats;
    } cases[] = {
        {"empty", bytes.data(), 0, 1},
        {"one byte", bytes.data(), 1, 1},
        {"sixteen bytes", bytes.data(), 16, 1},
        {"64 kB", bytes.data(), 65535, 1},
        {"1 MB", bytes.data(), (uint32) bytes.size(), 1},
        {"a null pointer", nullptr, 100, 1},
        {"size 0x7fffffff", bytes.data(), 0x7fffffffu, 1},
        {"size 0xffffffff", bytes.data(), 0xffffffffu, 1},
        {"more messages than the capacity", bytes.data(), 16, eventCapacity + 100},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance instance (*module);
        instance.warmUp();

        // The controller change behind the messages must still arrive.
        EventList events;
        for (int i = 0; i < c.repeats; ++i)
            events.events.push_back (sysexEvent (10, c.data, c.size));
        events.events.push_back (controllerEvent (20, swell.controller, 101));

        expectNoAllocationIn (CountedAllocations::during ([&] { instance.process ({&events}); }));
        EXPECT_NEAR (instance.parameter (swell), 101 / 127.0, 1e-6);
    }
}

TEST_F (Vst3MidiInput, ControllerParameterQueuesTakeEffectUpToTheCapacityWithoutAllocating)
{
    const struct
    {
        const char* what;
        std::vector<MappedParameter> parameters;
        int pointsPerQueue;
    } cases[] = {
        {"a queue of three points", {swell}, 3},
        {"four queues of 2000 points", {swell, speed, repeat, tone}, 2000},
        {"a queue of 10000 points", {swell}, 10000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance instance (*module);
        instance.warmUp();

        ParameterChanges changes;
        for (const auto& parameter : c.parameters)
        {
            auto& queue = changes.add (parameterForController (instance.controller, 0, parameter.controller));
            for (int i = 0; i < c.pointsPerQueue; ++i)
                queue.points.emplace_back ((int32) ((int64) i * blockLength / c.pointsPerQueue),
                                           standInValueFor (valueOfEvent (i)));
        }

        expectNoAllocationIn (CountedAllocations::during ([&] { instance.process ({nullptr, &changes}); }));

        // The queues are taken one after the other, as the host lists them.
        const auto lastTaken = std::min (c.pointsPerQueue, eventCapacity) - 1;
        for (const auto& parameter : c.parameters)
            EXPECT_NEAR (instance.parameter (parameter), valueOfEvent (lastTaken) / 127.0, 1e-6)
                << parameter.id;
    }
}

TEST_F (Vst3MidiInput, EventsTakeEffectInTheOrderOfTheirSampleOffsets)
{
    // The last change in time wins, wherever the host listed it; at the same offset the event
    // list comes after the parameter changes. A host announcing 128 frames and passing 512 has
    // its block processed in slices.
    for (const int32 announced : {blockLength, 128})
    {
        SCOPED_TRACE ("announced " + std::to_string (announced));
        Instance instance (*module, announced);

        ParameterChanges changes;
        changes.add (parameterForController (instance.controller, 0, speed.controller))
            .points.emplace_back (200, standInValueFor (30));
        changes.add (parameterForController (instance.controller, 0, repeat.controller))
            .points.emplace_back (400, standInValueFor (50));

        EventList events;
        events.events = {
            controllerEvent (300, swell.controller, 10), controllerEvent (100, swell.controller, 20),
            controllerEvent (200, speed.controller, 40), controllerEvent (50, repeat.controller, 60)};

        instance.process ({&events, &changes});
        EXPECT_NEAR (instance.parameter (swell), 10 / 127.0, 1e-6);
        EXPECT_NEAR (instance.parameter (speed), 40 / 127.0, 1e-6);
        EXPECT_NEAR (instance.parameter (repeat), 50 / 127.0, 1e-6);
    }
}

TEST_F (Vst3MidiInput, BypassToggledUnderControllerBurstsAllocatesNothingAndPassesMidiThrough)
{
    // The host's bypass switch flips every block while 400 controller changes and a note arrive.
    // Bypassed, the plug-in hands its input on unchanged, audio and MIDI alike; otherwise it plays
    // the tape and keeps the MIDI to itself. Blocks longer than announced take the sliced path.
    for (const int32 announced : {blockLength, 128})
    {
        SCOPED_TRACE ("announced " + std::to_string (announced));
        Instance instance (*module, announced);
        instance.warmUp();
        const auto bypass = bypassParameter (instance.controller);
        ASSERT_NE (bypass, Vst::kNoParamId);

        EventList events;
        for (int i = 0; i < 400; ++i)
            events.events.push_back (controllerEvent (i, swell.controller, valueOfEvent (i)));
        Vst::Event note{};
        note.type = Vst::Event::kNoteOnEvent;
        note.sampleOffset = 450;
        note.noteOn.pitch = 60;
        note.noteOn.velocity = 1.0f;
        events.events.push_back (note);

        for (int block = 0; block < 6; ++block)
        {
            const bool bypassed = block % 2 == 0;
            SCOPED_TRACE (bypassed ? "bypassed" : "playing");
            ParameterChanges changes;
            changes.add (bypass).points.emplace_back (0, bypassed ? 1.0 : 0.0);
            EventList output (4096);

            expectNoAllocationIn (CountedAllocations::during (
                [&] {
                    instance.process ({&events, &changes, &output});
                }));

            EXPECT_EQ (instance.output == instance.input, bypassed);
            ASSERT_EQ (output.events.size(), bypassed ? events.events.size() : 0u);
            for (size_t i = 0; i < output.events.size(); ++i)
            {
                EXPECT_EQ (output.events[i].sampleOffset, events.events[i].sampleOffset) << i;
                EXPECT_EQ (output.events[i].type, events.events[i].type) << i;
            }
        }
    }
}
} // namespace
