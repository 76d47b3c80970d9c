// What a host hands the plug-in besides audio: the event list and the parameter changes of a
// process call, and the parameters of the edit controller that a host moves with them. Used with
// RawVst3Host.h by the tests and the benchmark of MIDI input.
#pragma once

#include "RawVst3Host.h"

#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <deque>
#include <utility>

namespace RawVst3Host
{
/** A host's event list. A list the plug-in writes to takes at most the capacity it was made with,
    so that adding to it allocates nothing while the plug-in's allocations are counted. */
class EventList final : public HostObject<Vst::IEventList>
{
public:
    explicit EventList (size_t capacity = 0) { events.reserve (capacity); }

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& event) override
    {
        if (index < 0 || (size_t) index >= events.size())
            return kInvalidArgument;

        event = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& event) override
    {
        if (events.size() == events.capacity())
            return kResultFalse;

        events.push_back (event);
        return kResultOk;
    }

    std::vector<Vst::Event> events;
};

/** The changes of one parameter in one block: (sample offset, normalised value) points. */
class ParameterQueue final : public HostObject<Vst::IParamValueQueue>
{
public:
    explicit ParameterQueue (Vst::ParamID parameter)
        : id (parameter)
    {
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || (size_t) index >= points.size())
            return kInvalidArgument;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

/** The parameter changes a host hands in; the plug-in only reads them. */
class ParameterChanges final : public HostObject<Vst::IParameterChanges>
{
public:
    ParameterQueue& add (Vst::ParamID id) { return queues.emplace_back (id); }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && (size_t) index < queues.size() ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override
    {
        return nullptr;
    }

    std::deque<ParameterQueue> queues;
};

/** The parameter that stands for a MIDI controller on a channel (0 to 15) of the event input. */
inline Vst::ParamID parameterForController (Controller& controller, int16 channel, Vst::CtrlNumber number)
{
    Vst::ParamID id = Vst::kNoParamId;
    controller.midiMapping->getMidiControllerAssignment (0, channel, number, id);
    return id;
}

/** The parameter that the host's bypass switch moves. */
inline Vst::ParamID bypassParameter (Controller& controller)
{
    for (int32 i = 0; i < controller.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.controller->getParameterInfo (i, info) == kResultOk &&
            (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }
    return Vst::kNoParamId;
}

/** A controller change as hosts send it in the event list. */
inline Vst::Event controllerEvent (int32 sampleOffset, uint8 controllerNumber, int8 value, int8 channel = 0)
{
    Vst::Event event{};
    event.sampleOffset = sampleOffset;
    event.type = Vst::Event::kLegacyMIDICCOutEvent;
    event.midiCCOut.controlNumber = controllerNumber;
    event.midiCCOut.channel = channel;
    event.midiCCOut.value = value;
    return event;
}

/** A system exclusive message; its bytes stay the caller's. */
inline Vst::Event sysexEvent (int32 sampleOffset, const uint8* bytes, uint32 size)
{
    Vst::Event event{};
    event.sampleOffset = sampleOffset;
    event.type = Vst::Event::kDataEvent;
    event.data.type = Vst::DataEvent::kMidiSysEx;
    event.data.bytes = bytes;
    event.data.size = size;
    return event;
}
} // namespace RawVst3Host
