// Feeds arbitrary MIDI events to processBlock. Events are read from the input as
// (sample position, length, bytes) triples; the block must come out finite and limited to
// [-1, 1] on every frame, every parameter within 0 to 1, and the MIDI buffer empty afterwards.
#include "QuorvelAudioProcessor.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int blockSize = 64;

QuorvelAudioProcessor& processor()
{
    static QuorvelAudioProcessor* instance = []
    {
        auto* p = new QuorvelAudioProcessor();
        p->setPlayConfigDetails (2, 2, 44100.0, blockSize);
        p->prepareToPlay (44100.0, blockSize);
        return p;
    }();
    return *instance;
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
    juce::MidiBuffer midi;

    for (size_t pos = 0; pos + 2 <= size;)
    {
        const int samplePosition = data[pos] % blockSize;
        const auto length = (size_t) (data[pos + 1] % 8) + 1;
        pos += 2;

        if (pos + length > size)
            break;

        midi.addEvent (data + pos, (int) length, samplePosition);
        pos += length;
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int frame = 0; frame < blockSize; ++frame)
    {
        buffer.setSample (0, frame, 0.5f * std::sin ((float) frame * 0.1f));
        buffer.setSample (1, frame, size > 0 ? (float) data[frame % size] / 128.0f - 1.0f : 0.0f);
    }

    p.processBlock (buffer, midi);
    check (midi.isEmpty());

    for (int channel = 0; channel < 2; ++channel)
        for (int frame = 0; frame < blockSize; ++frame)
            check (std::abs (buffer.getSample (channel, frame)) <= 1.0f);

    for (auto* parameter : p.parameters)
        check (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);

    return 0;
}
