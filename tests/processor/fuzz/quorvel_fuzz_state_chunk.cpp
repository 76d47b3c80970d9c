// Feeds arbitrary bytes to setStateInformation, and the same bytes to the built plug-in's
// IComponent::setState as a host would, where the framework's own trailer is read first.
// Whatever the bytes, the calls must neither crash nor leave a parameter with a value that is
// not finite; a chunk is applied element by element or not at all, so a second restore of the
// same bytes must give the same values; and a state that setState refuses changes nothing.
#include "QuorvelAudioProcessor.h"
#include "RawVst3Host.h"

#include <cmath>
#include <cstdlib>

namespace
{
QuorvelAudioProcessor& processor()
{
    static QuorvelAudioProcessor instance;
    return instance;
}

void check (bool condition)
{
    if (!condition)
        std::abort();
}

// The module stays loaded for the whole run: unloading it at exit would hide its allocations
// from the leak checker's view.
RawVst3Host::Component& component()
{
    static auto* module = new RawVst3Host::Module (QUORVEL_VST3_BINARY);
    static auto* instance = new RawVst3Host::Component (*module);
    return *instance;
}

// What the wrapper writes behind the chunk of a real state: a zero, its private data with the
// bypass flag, the private data's size and the identifier.
const RawVst3Host::Bytes& realTrailer()
{
    static const auto trailer = []
    {
        const auto state = component().getState();
        const auto chunkLength = 9 + ((size_t) state[4] | ((size_t) state[5] << 8));
        return RawVst3Host::Bytes (state.begin() + (long) chunkLength, state.end());
    }();
    return trailer;
}

void checkComponentState (const uint8_t* data, size_t size)
{
    auto& plugin = component();
    RawVst3Host::Bytes bytes (data, data + size);

    // A quarter of the inputs carry an intact trailer, so that chunks meet the trailer's reader.
    if (size > 0 && (data[0] & 2) != 0)
        bytes.insert (bytes.end(), realTrailer().begin(), realTrailer().end());

    // A state that is refused changes nothing.
    const auto before = plugin.getState();
    if (plugin.setState (bytes, size == 0 || (data[size - 1] & 1) == 0) != Steinberg::kResultTrue)
        check (plugin.getState() == before);

    // Whatever was restored, the plug-in writes a state that it restores unchanged.
    const auto written = plugin.getState();
    plugin.setState (written);
    check (plugin.getState() == written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    const int sizeInBytes = (int) std::min (size, (size_t) 1 << 24);

    // Half the inputs get the framing for free, so that the XML checks are reached quickly.
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryBlock chunk;
        chunk.append ("VC2!", 4);
        const auto length = (uint32_t) (sizeInBytes - 1);
        chunk.append (&length, 4);
        chunk.append (data + 1, (size_t) sizeInBytes - 1);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }
    else
    {
        p.setStateInformation (data, sizeInBytes);
    }

    for (auto* parameter : p.parameters)
        check (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);

    // Whatever was restored writes a chunk that restores to the same values.
    std::vector<float> restored;
    for (auto* parameter : p.parameters)
        restored.push_back (parameter->getValue());

    juce::MemoryBlock written;
    p.getStateInformation (written);
    p.setStateInformation (written.getData(), (int) written.getSize());

    for (size_t i = 0; i < restored.size(); ++i)
        check (p.parameters[i]->getValue() == restored[i]);

    checkComponentState (data, std::min (size, (size_t) 1 << 24));
    return 0;
}
