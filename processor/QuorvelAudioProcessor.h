#pragma once

#include "MidiControllerMapping.h"
#include "ParameterDefinitions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class TapeEngineHolder;

/** The effect's audio processor: eleven parameters built from parameterDefinitions, their MIDI
    controller map, the tape engine behind a TapeEngineHolder, and the saved state.

    The engine is replaced when the host's rate calls for the other engine rate. Every user of the
    engine (the audio callback, parameter changes from any thread, MIDI, the editor's tape
    position) registers itself in engineUsers and then checks engineBusy; the thread that
    replaces, resets or destroys the engine sets engineBusy and waits until no user is left. So a
    user either finds the engine whole and keeps it whole until it is done, or sees the processor
    busy and leaves the engine alone. Users never wait; only the replacing thread does.
*/
class QuorvelAudioProcessor : public juce::AudioProcessor
{
public:
    class NuvParameter : public juce::AudioProcessorParameter
    {
    public:
        NuvParameter (const juce::String& displayName, int32_t rowMaxValue, float normalisedDefault,
                      QuorvelAudioProcessor* owningProcessor);
        ~NuvParameter() override;

        float getValue() const override;

        /** Stores the value, held within 0 to 1, and hands it to the engine. Hosts keep
            normalised values within that range, so a value beyond it (a damaged state, a careless
            host) is stored as the nearest end: host and plug-in then show the same value, and
            the state written next reads back as it was. A value that is not finite is refused. */
        void setValue (float newValue) override;

        float getDefaultValue() const override;
        juce::String getName (int maximumStringLength) const override;
        juce::String getLabel() const override;
        float getValueForText (const juce::String& text) const override;
        bool isMetaParameter() const override;
        Category getCategory() const override;

        QuorvelAudioProcessor* const owner;
        const int32_t maxValue;

    private:
        std::atomic<float> value;
        const float defaultValue;
        const juce::String name;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NuvParameter)
    };

    QuorvelAudioProcessor();
    ~QuorvelAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    using juce::AudioProcessor::processBlockBypassed;

    /** The input passes, held within [-1, 1] like every other output of the plug-in. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Hands the current value of one parameter to the engine, unless the engine is being
        replaced: then the next replacement applies it. */
    void applyParameter (int index);

    /** Sets the parameters that a controller-change message is mapped to and tells the host.
        Dropped while the engine is being replaced. */
    void handleMidiController (juce::MidiMessage message);

    /** Row index of a parameter id, compared exactly; -1 when no row has it. */
    static int findParameterIndex (juce::String id);

    /** Reads the engine's tape position (0 to 1). Returns false and leaves position alone while
        the engine is being replaced. Safe from any thread. */
    bool readTapePosition (float& position) const noexcept;

    float getEngineSampleRate() const noexcept { return engineSampleRate; }
    int getDecimation() const noexcept { return decimation.load (std::memory_order_relaxed); }
    bool isEngineBusy() const noexcept { return engineBusy.load (std::memory_order_relaxed); }

    std::array<NuvParameter*, numParameters> parameters{};

    /** The editor's last scale factor; message thread only, not saved. */
    float editorScale = 1.0f;

private:
    friend struct ProcessorTestAccess;

    /** Registers a user of the engine for its lifetime; converts to true when the engine may be
        used, i.e. it was not being replaced when the user arrived. */
    class ScopedEngineUse
    {
    public:
        explicit ScopedEngineUse (const QuorvelAudioProcessor& processorToUse) noexcept;
        ~ScopedEngineUse();
        explicit operator bool() const noexcept { return usable; }

    private:
        const QuorvelAudioProcessor& processor;
        bool usable;
    };

    /** What the audio callback carries from block to block when the host runs at twice the
        engine rate or more: the frames gathered toward the next engine step, and the dry gains
        and echo of the last step, which every host frame up to the next step uses. */
    struct FrameCarry
    {
        int phase = 0;
        float sumLeft = 0.0f, sumRight = 0.0f;
        float gainLeft = 0.0f, gainRight = 0.0f, echo = 0.0f;
        uint32_t streamSeen = 0;
    };

    void restartCarry (const TapeEngineHolder& holder, uint32_t stream) noexcept;
    void processEveryFrame (TapeEngineHolder* holder, float* left, const float* rightIn, float* rightOut,
                            int numSamples) noexcept;
    void processBetweenEngineSteps (TapeEngineHolder* holder, float* left, const float* rightIn,
                                    float* rightOut, int numSamples, int framesPerStep) noexcept;

    void beginEngineChange() noexcept;
    void endEngineChange() noexcept;
    void recreateEngine (float sampleRate);

    // Only the thread that prepares, releases or destroys the processor touches this.
    float engineSampleRate = 0.0f;

    std::atomic<int> decimation{0};

    // Counts prepareToPlay calls: a new count tells the audio callback to start its carry afresh.
    std::atomic<uint32_t> streamCount{0};
    FrameCarry carry; // audio thread only

    std::atomic<bool> engineBusy{true};
    mutable std::atomic<int> engineUsers{0};
    std::array<MidiControllerMapping, numParameters> midiMappings{};
    std::unique_ptr<TapeEngineHolder> engineHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelAudioProcessor)
};
