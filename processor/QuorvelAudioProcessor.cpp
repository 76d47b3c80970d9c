#include "QuorvelAudioProcessor.h"

#include "DecimalText.h"
#include "FloatConversions.h"
#include "OutputLimiter.h"
#include "QuorvelAudioProcessorEditor.h"
#include "StateChunkReader.h"
#include "TapeEngineHolder.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

namespace
{
constexpr float constructionEngineRate = 44100.0f;

// A controller change is three bytes; longer events (system exclusive) cannot be one, and
// turning them into a juce::MidiMessage would allocate on the audio thread.
constexpr int controllerMessageSize = 3;

/** The largest input magnitude handed on. The engine's dry path scales the input by gains that
    settle a little above their targets, so an input near the float range would overflow to
    infinity there; anything far beyond full scale comes out of the limiter as it would anyway. */
constexpr float inputLimit = 1.0e30f;

/** Not-a-number and infinities are silence; finite inputs beyond inputLimit are held there. */
inline float boundInput (float sample) noexcept
{
    if (std::abs (sample) <= inputLimit)
        return sample;

    return std::isfinite (sample) ? std::copysign (inputLimit, sample) : 0.0f;
}

void holdChannelWithinFullScale (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = holdWithinFullScale (samples[i]);
}

/** Runs the frames of a block: each input pair, bounded, goes through processPair, which makes it
    the output pair. While there is no engine or it is being replaced, every frame is silent; the
    mark is read per frame, so that a replacement that starts within the block silences the rest. */
template <typename ProcessPair>
void forEachFrame (const TapeEngineHolder* holder, const std::atomic<bool>& engineBusy, float* left,
                   const float* rightIn, float* rightOut, int numSamples, ProcessPair&& processPair) noexcept
{
    for (int frame = 0; frame < numSamples; ++frame)
    {
        float leftSample = boundInput (left[frame]);
        float rightSample = boundInput (rightIn[frame]);

        if (holder == nullptr || engineBusy.load (std::memory_order_relaxed))
        {
            leftSample = 0.0f;
            rightSample = 0.0f;
        }
        else
        {
            processPair (leftSample, rightSample);
        }

        left[frame] = leftSample;

        if (rightOut != nullptr)
            rightOut[frame] = rightSample;
    }
}

float chooseEngineRate (double hostRate) noexcept
{
    return (hostRate == 48000.0 || hostRate == 96000.0 || hostRate == 192000.0 || hostRate == 384000.0)
               ? 48000.0f
               : 44100.0f;
}

int computeDecimation (double hostRate, float engineRate) noexcept
{
    const auto framesPerEngineFrame = truncateToInt32 (static_cast<float> (hostRate) / engineRate);
    return framesPerEngineFrame == std::numeric_limits<int32_t>::min() ? framesPerEngineFrame
                                                                       : framesPerEngineFrame - 1;
}
} // namespace

//==============================================================================
QuorvelAudioProcessor::ScopedEngineUse::ScopedEngineUse (const QuorvelAudioProcessor& processorToUse) noexcept
    : processor (processorToUse)
{
    // Register first, then look at the flag (both sequentially consistent): either the replacing
    // thread sees this user and waits for it, or this user sees the flag and stays away.
    processor.engineUsers.fetch_add (1, std::memory_order_seq_cst);
    usable = !processor.engineBusy.load (std::memory_order_seq_cst);
}

QuorvelAudioProcessor::ScopedEngineUse::~ScopedEngineUse()
{
    processor.engineUsers.fetch_sub (1, std::memory_order_seq_cst);
}

void QuorvelAudioProcessor::beginEngineChange() noexcept
{
    engineBusy.store (true, std::memory_order_seq_cst);

    // Users hold the engine for at most one audio block or one parameter change.
    while (engineUsers.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

void QuorvelAudioProcessor::endEngineChange() noexcept
{
    engineBusy.store (false, std::memory_order_seq_cst);
}

//==============================================================================
QuorvelAudioProcessor::QuorvelAudioProcessor()
{
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterDefinitions[i];
        parameters[(size_t) i] =
            new NuvParameter (juce::String (row.name), row.maxValue, normalisedDefault (row), this);
        addParameter (parameters[(size_t) i]);

        midiMappings[(size_t) i] = {row.midiController, 0, 0, 127};
    }

    // No parameter reaches this first engine: engineSampleRate stays 0, so the first
    // prepareToPlay always builds the engine again and applies every parameter to it.
    engineSampleRate = 0.0f;
    engineHolder = std::make_unique<TapeEngineHolder> (constructionEngineRate);
    endEngineChange();
}

QuorvelAudioProcessor::~QuorvelAudioProcessor()
{
    beginEngineChange();
    engineHolder.reset();
}

//==============================================================================
const juce::String QuorvelAudioProcessor::getName() const
{
    return "Quorvel";
}

double QuorvelAudioProcessor::getTailLengthSeconds() const
{
    // Echoes repeat for as long as Repeat lets them, over hiss and hum that never stop: a host
    // that stops calling after a silent input would cut them off.
    return std::numeric_limits<double>::infinity();
}

bool QuorvelAudioProcessor::acceptsMidi() const
{
    return true;
}

bool QuorvelAudioProcessor::producesMidi() const
{
    return true;
}

bool QuorvelAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* QuorvelAudioProcessor::createEditor()
{
    return new QuorvelAudioProcessorEditor (*this);
}

bool QuorvelAudioProcessor::hasEditor() const
{
    return true;
}

int QuorvelAudioProcessor::getNumPrograms()
{
    return 1;
}

int QuorvelAudioProcessor::getCurrentProgram()
{
    return 0;
}

void QuorvelAudioProcessor::setCurrentProgram (int)
{
}

const juce::String QuorvelAudioProcessor::getProgramName (int)
{
    return "This plugin has no programs.";
}

void QuorvelAudioProcessor::changeProgramName (int, const juce::String&)
{
}

//==============================================================================
int QuorvelAudioProcessor::findParameterIndex (juce::String id)
{
    for (int i = 0; i < numParameters; ++i)
        if (id == parameterDefinitions[i].id)
            return i;

    return -1;
}

void QuorvelAudioProcessor::applyParameter (int index)
{
    if (index < 0 || index >= numParameters || parameters[(size_t) index] == nullptr)
        return;

    const ScopedEngineUse engineUse (*this);

    if (engineUse)
        engineHolder->setParameter (index, parameters[(size_t) index]->getValue());
}

bool QuorvelAudioProcessor::readTapePosition (float& position) const noexcept
{
    const ScopedEngineUse engineUse (*this);

    if (!engineUse)
        return false;

    position = engineHolder->getTapePosition();
    return true;
}

//==============================================================================
void QuorvelAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const float engineRate = chooseEngineRate (sampleRate);
    decimation.store (computeDecimation (sampleRate, engineRate), std::memory_order_relaxed);
    streamCount.fetch_add (1, std::memory_order_release);

    // The same engine rate keeps the running engine, and with it the echoes on its tape.
    if (engineRate == engineSampleRate)
        return;

    engineSampleRate = engineRate;
    beginEngineChange();
    engineHolder.reset();
    recreateEngine (engineSampleRate);

    if (engineHolder == nullptr)
    {
        // Out of memory: stay busy (silence, no mapping) and try again at the next prepare.
        engineSampleRate = 0.0f;
        return;
    }

    endEngineChange();

    for (int i = 0; i < numParameters; ++i)
        applyParameter (i);
}

void QuorvelAudioProcessor::recreateEngine (float sampleRate)
{
    try
    {
        engineHolder = std::make_unique<TapeEngineHolder> (sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        engineHolder.reset();
    }
}

void QuorvelAudioProcessor::releaseResources()
{
    if (engineHolder == nullptr)
        return;

    beginEngineChange();
    engineHolder->resetFilterStates();
    endEngineChange();
}

//==============================================================================
void QuorvelAudioProcessor::handleMidiController (juce::MidiMessage message)
{
    if (engineBusy.load (std::memory_order_relaxed))
        return;

    if (message.getRawDataSize() < controllerMessageSize)
        return;

    const auto* bytes = message.getRawData();

    if ((bytes[0] & 0xf0) != 0xb0)
        return;

    const int controllerNumber = bytes[1];
    const int channel = (bytes[0] & 0x0f) + 1;
    const int controllerValue = bytes[2];

    for (size_t i = 0; i < midiMappings.size(); ++i)
    {
        const auto& mapping = midiMappings[i];

        if (mapping.controller != controllerNumber)
            continue;

        if (mapping.channel != 0 && mapping.channel != channel)
            continue;

        // 64-bit integers: the map's fields are plain ints, and their differences must not overflow.
        const auto width = (int64_t) mapping.rangeHigh - (int64_t) mapping.rangeLow;

        if (width == 0)
            break;

        const float scale = 127.0f / static_cast<float> (std::llabs (width)) + 1e-8f;
        const auto offset =
            (int64_t) controllerValue - (int64_t) juce::jmin (mapping.rangeLow, mapping.rangeHigh);
        const auto scaled = static_cast<float> (offset) * scale;
        int64_t steps = juce::jmin (truncateToInt32 (scaled), 127);

        if (width < 0)
            steps = 127 - steps;

        // The host is told the value itself, so it must be the one the parameter holds.
        parameters[i]->setValueNotifyingHost (withinNormalisedRange (static_cast<float> (steps) / 127.0f));
    }
}

void QuorvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    for (int channel = ins; channel < outs && channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Every controller change of the block takes effect before its first frame.
    for (const auto event : midiMessages)
        if (event.numBytes <= controllerMessageSize)
            handleMidiController (event.getMessage());

    midiMessages.clear();

    if (numChannels == 0)
        return;

    float* const left = buffer.getWritePointer (0);
    const bool stereoIn = ins == 2 && numChannels >= 2;
    const bool stereoOut = outs == 2 && numChannels >= 2;
    float* const right = (stereoIn || stereoOut) ? buffer.getWritePointer (1) : nullptr;
    const float* const rightIn = stereoIn ? right : left;
    float* const rightOut = stereoOut ? right : nullptr;

    // One registration covers the whole block: while it lasts the engine cannot be replaced,
    // and the busy flag read per frame only decides between engine and silence.
    const ScopedEngineUse engineUse (*this);
    TapeEngineHolder* const holder = engineUse ? engineHolder.get() : nullptr;

    // Seen the new count, seen the decimation that prepareToPlay stored before it.
    const auto stream = streamCount.load (std::memory_order_acquire);
    const int framesPerStep = decimation.load (std::memory_order_relaxed) + 1;

    if (framesPerStep > 1)
    {
        if (stream != carry.streamSeen && holder != nullptr && !engineBusy.load (std::memory_order_relaxed))
            restartCarry (*holder, stream);

        processBetweenEngineSteps (holder, left, rightIn, rightOut, numSamples, framesPerStep);
    }
    else
    {
        processEveryFrame (holder, left, rightIn, rightOut, numSamples);
    }

    // Outputs that the frames do not write carry their input (layouts that hosts are not offered).
    const int written = stereoOut ? 2 : 1;
    for (int channel = written; channel < juce::jmin (ins, outs, numChannels); ++channel)
        holdChannelWithinFullScale (buffer.getWritePointer (channel), numSamples);
}

void QuorvelAudioProcessor::restartCarry (const TapeEngineHolder& holder, uint32_t stream) noexcept
{
    // The engine may have played on since the last block (a prepare at the same engine rate):
    // its gains and echo stand where it left them.
    carry = FrameCarry();
    carry.gainLeft = holder.getLeftGain();
    carry.gainRight = holder.getRightGain();
    carry.echo = holder.getEchoOutput();
    carry.streamSeen = stream;
}

void QuorvelAudioProcessor::processEveryFrame (TapeEngineHolder* holder, float* left, const float* rightIn,
                                               float* rightOut, int numSamples) noexcept
{
    forEachFrame (holder, engineBusy, left, rightIn, rightOut, numSamples,
                  [holder] (float& leftSample, float& rightSample)
                  {
                      holder->process (&leftSample, &rightSample);
                      leftSample = limitOutputSample (leftSample);
                      rightSample = limitOutputSample (rightSample);
                  });
}

void QuorvelAudioProcessor::processBetweenEngineSteps (TapeEngineHolder* holder, float* left,
                                                       const float* rightIn, float* rightOut, int numSamples,
                                                       int framesPerStep) noexcept
{
    // The engine steps once per framesPerStep host frames and records their mean, so a click on
    // any frame reaches the tape, and a signal of the same length in time records at the level it
    // has at the engine rate. Every frame gets its own input through the step's dry gains, plus
    // the step's echo, and the limiter.
    const float share = 1.0f / static_cast<float> (framesPerStep);

    forEachFrame (holder, engineBusy, left, rightIn, rightOut, numSamples,
                  [this, holder, share, framesPerStep] (float& leftSample, float& rightSample)
                  {
                      carry.sumLeft += leftSample;
                      carry.sumRight += rightSample;

                      // At least: a prepare that lowered the rate may leave a phase beyond the new step.
                      if (++carry.phase >= framesPerStep)
                      {
                          float recordLeft = carry.sumLeft * share;
                          float recordRight = carry.sumRight * share;
                          holder->process (&recordLeft, &recordRight);

                          carry.gainLeft = holder->getLeftGain();
                          carry.gainRight = holder->getRightGain();
                          carry.echo = holder->getEchoOutput();
                          carry.phase = 0;
                          carry.sumLeft = 0.0f;
                          carry.sumRight = 0.0f;
                      }

                      leftSample = limitOutputSample (carry.gainLeft * leftSample + carry.echo);
                      rightSample = limitOutputSample (carry.gainRight * rightSample + carry.echo);
                  });
}

void QuorvelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    for (int channel = getTotalNumInputChannels(); channel < outs; ++channel)
        buffer.clear (channel, 0, numSamples);

    for (int channel = 0; channel < outs; ++channel)
        holdChannelWithinFullScale (buffer.getWritePointer (channel), numSamples);
}

//==============================================================================
void QuorvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("NuvPRESET");

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterDefinitions[i];
        const auto* parameter = parameters[(size_t) i];
        const float value = parameter->getValue();

        auto* element = new juce::XmlElement ("PARAM");
        element->setAttribute ("ID", row.id);
        element->setAttribute ("ValueFloat", static_cast<double> (value));
        element->setAttribute ("ValueMidi",
                               truncateToInt32 (static_cast<float> (parameter->maxValue) * value));
        element->addTextElement (row.name);
        root.addChildElement (element);
    }

    copyXmlToBinary (root, destData);
}

void QuorvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto root = StateChunkReader::parse (data, sizeInBytes);

    if (root == nullptr || !root->getTagName().equalsIgnoreCase ("NuvPRESET"))
        return;

    for (auto* element : root->getChildIterator())
    {
        if (!element->getTagName().equalsIgnoreCase ("PARAM"))
            continue;

        const int index = findParameterIndex (element->getStringAttribute ("ID"));

        if (index < 0)
            continue;

        // A value that is not finite is refused by setValue, so the element is skipped.
        const auto value = static_cast<float> (readDecimal (element->getStringAttribute ("ValueFloat")));
        parameters[(size_t) index]->setValue (value);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvelAudioProcessor();
}
