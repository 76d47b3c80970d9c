/*
 * Implements the processor's parameter: its value sits in a relaxed atomic that any thread may
 * read or write, setValue stores the bounded value and then has the owning processor pass it to
 * the engine by index, and host text is parsed with readDecimal before being bounded.
 */
#include "QuorvelAudioProcessor.h"

#include "DecimalText.h"
#include "FloatConversions.h"

#include <cmath>

QuorvelAudioProcessor::NuvParameter::NuvParameter (const juce::String& displayName, int32_t rowMaxValue,
                                                   float normalisedDefault,
                                                   QuorvelAudioProcessor* owningProcessor)
    : owner (owningProcessor)
    , maxValue (rowMaxValue)
    , value (normalisedDefault)
    , defaultValue (normalisedDefault)
    , name (displayName)
{
}

QuorvelAudioProcessor::NuvParameter::~NuvParameter() = default;

float QuorvelAudioProcessor::NuvParameter::getValue() const
{
    return value.load (std::memory_order_relaxed);
}

void QuorvelAudioProcessor::NuvParameter::setValue (float newValue)
{
    // Returning before the store leaves both the stored value and the engine untouched.
    if (!std::isfinite (newValue))
        return;

    // Setting the same value again applies it again; nothing is compared.
    value.store (withinNormalisedRange (newValue), std::memory_order_relaxed);
    // The store has to come first, because applyParameter reads the value back through getValue
    // instead of receiving it.
    owner->applyParameter (getParameterIndex());
}

float QuorvelAudioProcessor::NuvParameter::getDefaultValue() const
{
    return defaultValue;
}

juce::String QuorvelAudioProcessor::NuvParameter::getName (int) const
{
    return name;
}

juce::String QuorvelAudioProcessor::NuvParameter::getLabel() const
{
    return {};
}

float QuorvelAudioProcessor::NuvParameter::getValueForText (const juce::String& text) const
{
    // The host sets and shows what this returns, so it is a value the parameter can hold.
    return withinNormalisedRange (static_cast<float> (readDecimal (text)));
}

bool QuorvelAudioProcessor::NuvParameter::isMetaParameter() const
{
    return true;
}

juce::AudioProcessorParameter::Category QuorvelAudioProcessor::NuvParameter::getCategory() const
{
    return genericParameter;
}
