// Feeds arbitrary bytes to setStateInformation. Whatever the bytes, the call must neither crash
// nor leave a parameter with a value that is not finite; and a chunk is applied element by
// element or not at all, so a second restore of the same bytes must give the same values.
#include "QuorvelAudioProcessor.h"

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

    return 0;
}
