#pragma once

#include "QuorvelAudioProcessor.h"
#include "TapeEngine.h"
#include "TapeEngineHolder.h"

#include <vector>

/** Reaches into the processor where a test must see or set what no caller can: the busy flag,
    the engine behind the holder and the MIDI map. */
struct ProcessorTestAccess
{
    static void setBusy (QuorvelAudioProcessor& processor, bool busy) { processor.engineBusy.store (busy); }

    static TapeEngine& engine (QuorvelAudioProcessor& processor)
    {
        return processor.engineHolder->getEngine();
    }

    static bool hasEngine (const QuorvelAudioProcessor& processor)
    {
        return processor.engineHolder != nullptr;
    }

    /** Rebuilds the engine of a prepared processor with a fixed seed, so that its dropouts and
        speed wander repeat exactly from one processor to the next. */
    static void useSeededEngine (QuorvelAudioProcessor& processor, unsigned int seed)
    {
        processor.engineHolder = std::make_unique<TapeEngineHolder> (processor.engineSampleRate, seed);
        for (int i = 0; i < numParameters; ++i)
            processor.applyParameter (i);
    }

    static std::array<MidiControllerMapping, numParameters>& midiMappings (QuorvelAudioProcessor& processor)
    {
        return processor.midiMappings;
    }
};

/** A prepared processor with a fixed channel layout. */
inline void prepare (QuorvelAudioProcessor& processor, double sampleRate, int ins = 2, int outs = 2,
                     int blockSize = 512)
{
    processor.setPlayConfigDetails (ins, outs, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** The engine's dropouts and speed wander are random; a seeded engine for the first run of a
    prepared processor makes runs of different processors comparable frame by frame. */
inline void processReproducibly (QuorvelAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                 juce::MidiBuffer& midi)
{
    ProcessorTestAccess::useSeededEngine (processor, 12345u);
    processor.processBlock (buffer, midi);
}

inline void processReproducibly (QuorvelAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processReproducibly (processor, buffer, midi);
}

inline std::vector<float> channelSamples (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* samples = buffer.getReadPointer (channel);
    return {samples, samples + buffer.getNumSamples()};
}

inline void fillChannel (juce::AudioBuffer<float>& buffer, int channel, float value)
{
    juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, buffer.getNumSamples());
}
