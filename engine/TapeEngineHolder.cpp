/*
 * Forwards calls to one owned TapeEngine built at construction. setParameter bounds each incoming
 * value once and routes it by parameter index to the matching engine setter, so every setter only
 * ever sees values in 0 to 1. The gain, echo and filter-reset calls pass straight through.
 * getTapePosition turns the engine's write index into a fraction of its tape length.
 */
#include "TapeEngineHolder.h"

#include "FloatConversions.h"
#include "Parameters.h"
#include "TapeEngine.h"

TapeEngineHolder::TapeEngineHolder (float sampleRate)
    : engine (std::make_unique<TapeEngine> (sampleRate))
{
}

TapeEngineHolder::TapeEngineHolder (float sampleRate, unsigned int randomSeed)
    : engine (std::make_unique<TapeEngine> (sampleRate, randomSeed))
{
}

TapeEngineHolder::~TapeEngineHolder() = default;

void TapeEngineHolder::setParameter (int index, float newValue)
{
    auto& e = *engine;

    // Beyond 0 to 1 the tone filter turns unstable and Repeat's square and the speed grow
    // without bound; what reached the smoothers or the tape from there would stay long after.
    const float value = withinNormalisedRange (newValue);

    switch (index)
    {
        case Parameter::inputLeft:
            e.setInputLeft (value);
            break;
        case Parameter::inputRight:
            e.setInputRight (value);
            break;
        case Parameter::swell:
            e.setSwell (value);
            break;
        case Parameter::repeat:
            e.setRepeat (value);
            break;
        case Parameter::tone:
            e.setTone (value);
            break;
        case Parameter::speed:
            e.setSpeed (value);
            break;
        case Parameter::head1:
        case Parameter::head2:
        case Parameter::head3:
            // The head's offset from head1 picks which head is set; head1 itself gives 0.
            e.setHead (index - Parameter::head1, value);
            break;
        case Parameter::toneDefeat:
            e.setToneDefeat (value);
            break;
        case Parameter::delayOn:
            e.setDelayOn (value);
            break;
        default:
            break;
    }
}

void TapeEngineHolder::resetFilterStates()
{
    engine->resetFilterStates();
}

float TapeEngineHolder::getLeftGain() const noexcept
{
    return engine->getLeftGain();
}

float TapeEngineHolder::getRightGain() const noexcept
{
    return engine->getRightGain();
}

float TapeEngineHolder::getEchoOutput() const noexcept
{
    return engine->getEchoOutput();
}

float TapeEngineHolder::getTapePosition() const
{
    // Both operands become float before the division, so it cannot truncate to 0 as integer
    // division would; for example, write index 1000 on a tape of 4000 gives 0.25.
    return static_cast<float> (engine->getWriteIndex()) / static_cast<float> (engine->getTapeLength());
}
