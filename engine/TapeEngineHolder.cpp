#include "TapeEngineHolder.h"

#include "FloatConversions.h"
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

void TapeEngineHolder::process (float* left, float* right)
{
    engine->process (left, right);
}

void TapeEngineHolder::setParameter (int index, float newValue)
{
    auto& e = *engine;

    // Beyond 0 to 1 the tone filter turns unstable and Repeat's square and the speed grow
    // without bound; what reached the smoothers or the tape from there would stay long after.
    const float value = withinNormalisedRange (newValue);

    switch (index)
    {
        case 0:
            e.inputLeftTarget = value;
            break;
        case 1:
            e.inputRightTarget = value;
            break;
        case 2:
            e.echoLevelTarget = value * 0.9f;
            break;
        case 3:
            e.repeatTarget = value * value;
            break;
        case 4:
            e.toneFilter.coefficient = (11000.0f - value * 8500.0f) * e.toneFilter.invSampleRate * 4.0f;
            break;
        case 5:
            e.speedBase = value * 0.65f + 0.35f;
            e.lfo->setRate (value * 6.0f + 1.1f);
            break;
        case 6:
        case 7:
        case 8:
            e.headEnabled[index - 6] = value > 0.0f;
            e.updateHeadGain();
            break;
        case 9:
            e.toneFilterOn = value > 0.0f ? 1.0f : 0.0f;
            if (value <= 0.0f)
                e.toneFilter.reset();
            break;
        case 10:
            e.motorOn = value > 0.0f ? 1.0f : 0.0f;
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
    return engine->inputLeftGain.state;
}

float TapeEngineHolder::getRightGain() const noexcept
{
    return engine->inputRightGain.state;
}

float TapeEngineHolder::getEchoOutput() const noexcept
{
    return engine->echoOutput;
}

float TapeEngineHolder::getTapePosition() const
{
    return static_cast<float> (engine->writeIndex.load()) / static_cast<float> (engine->tapeLength);
}
