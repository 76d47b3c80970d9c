#include "TapeEngine.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace
{
constexpr float twoPi = 6.2831855f;

float smoothingCoefficient (float sampleRate, float milliseconds) noexcept
{
    // Shrinks the distance to a fixed target to 1 % after the given time.
    return std::exp (std::log (0.01f) / (sampleRate * milliseconds * 0.001f));
}

int32_t headOffset (uint64_t tapeLength, float share) noexcept
{
    return static_cast<int32_t> (static_cast<float> (tapeLength) * share / 57.0f);
}
} // namespace

TapeEngine::TapeEngine (float rate)
    : TapeEngine (rate, static_cast<unsigned int> (std::time (nullptr)))
{
}

TapeEngine::TapeEngine (float rate, unsigned int randomSeed)
    : sampleRate (rate)
    , invSampleRate (1.0f / rate)
{
    std::srand (randomSeed);

    tapeLength = static_cast<uint64_t> (static_cast<double> (sampleRate) * 1.1 * 5.0);
    tapeBuffer.assign (tapeLength, 0.0f);
    spliceStart =
        static_cast<int32_t> (tapeLength) - static_cast<int32_t> (static_cast<double> (tapeLength) * 0.02);

    drawDropoutMap();

    speedRiseCoef = smoothingCoefficient (sampleRate, 3600.0f);
    speedFallCoef = smoothingCoefficient (sampleRate, 1500.0f);
    envelopeAttackCoef = smoothingCoefficient (sampleRate, 100.0f);
    envelopeReleaseCoef = envelopeAttackCoef;

    lfo = std::make_unique<WaveLfo> (sampleRate);

    const float rateRatio = 44100.0f / sampleRate;
    headFilterA.setCoefficients (rateRatio * 0.18f, 0.38f);
    headFilterB.setCoefficients (rateRatio * 0.11f, 0.71f);
    noiseFilter.setCoefficients (rateRatio * 0.11f, 0.25f);
    lowCutFilter.setCoefficients (rateRatio * 0.03f, 0.5f);

    toneFilter.invSampleRate = 1.0f / sampleRate;
    toneFilter.reset();

    outputFilter.setSampleRate (sampleRate);

    recordHeadOffset = headOffset (tapeLength, 3.5f);
    playHeadOffsets[0] = headOffset (tapeLength, 7.2f);
    playHeadOffsets[1] = headOffset (tapeLength, 9.7f);
    playHeadOffsets[2] = headOffset (tapeLength, 12.9f);
}

int32_t TapeEngine::dropoutWindow() const noexcept
{
    return static_cast<int32_t> (sampleRate * 0.045f);
}

void TapeEngine::drawDropoutMap()
{
    // Each draw whose low 15 bits are zero starts (or restarts) a run of `window` positions
    // where the hiss is halved; the map begins outside any run.
    const int32_t window = dropoutWindow();
    int32_t counter = window;

    dropoutMap.reserve (tapeLength);

    for (uint64_t position = 0; position < tapeLength; ++position)
    {
        if ((std::rand() & 0x7fff) == 0)
            counter = 0;

        if (counter < window)
        {
            dropoutMap.push_back (1.0f);
            ++counter;
        }
        else
        {
            dropoutMap.push_back (0.0f);
        }
    }
}

void TapeEngine::updateHeadGain() noexcept
{
    float gain = 1.25f;

    for (auto& enabled : headEnabled)
        if (enabled.load())
            gain -= 0.25f;

    headGain.store (gain);
}

void TapeEngine::process (float* left, float* right) noexcept
{
    humPhase += invSampleRate * 50.0f * twoPi;

    if (humPhase >= twoPi)
        humPhase -= twoPi;

    const double humSum = std::tanh (std::sin (static_cast<double> (humPhase + humPhase))) +
                          std::tanh (static_cast<double> (12.0f * std::sin (humPhase)));
    const float hum = static_cast<float> (humSum) * 0.0015f;
    feedbackSample += hum;

    const float repeat = repeatAmount.next (repeatTarget.load());

    // The tape records the inputs as they arrive; the input gains only scale the dry signal.
    const float recordSignal = (*left + *right) + repeat * feedbackSample;

    *left = inputLeftGain.next (inputLeftTarget.load()) * *left;
    *right = inputRightGain.next (inputRightTarget.load()) * *right;

    const float wander = lfo->next();
    const float speedTarget = std::abs ((wander * 0.015f + speedBase.load()) * motorOn.load());
    const float speedCoef = speedTarget > tapeSpeed ? speedRiseCoef : speedFallCoef;
    tapeSpeed = speedTarget + (tapeSpeed - speedTarget) * speedCoef;

    float tapeSum = resampleStep (recordSignal);
    for (int subStep = 1; subStep < 5; ++subStep)
        tapeSum += resampleStep (recordSignal);

    const float tape = tapeSum * (headGain.load() * 0.25f);

    float y = (tape - lowCutFilter.process (tape)) * 0.667f;

    y = saturate (y);

    const float level = std::abs (y);
    const float envelopeCoef = level > envelope ? envelopeAttackCoef : envelopeReleaseCoef;
    envelope = level + (envelope - level) * envelopeCoef;

    if (envelope < 0.003f)
        y = y * 0.8f;

    const float limiterGain = std::min (1.0f, 1.0f / (envelope * 1.3f + 0.001f));
    feedbackSample = limiterGain * y;

    if (toneFilterOn.load() > 0.0f)
        feedbackSample = toneFilter.process (feedbackSample);

    outputFilter.setCutoff (sampleRate * 0.15f * tapeSpeed, 0.0f);
    const float echo = outputFilter.process (feedbackSample);

    const float echoGain = echoLevel.next (tapeSpeed > 0.01f ? echoLevelTarget.load() : 0.0f);

    *left = echo * echoGain + *left;
    *right = echo * echoGain + *right;
}

float TapeEngine::resampleStep (float input) noexcept
{
    speedAccumulator += tapeSpeed;

    // In the splice zone the tape drags, so its steps come a little later.
    if (writeIndex.load() > static_cast<uint64_t> (spliceStart))
        speedAccumulator = speedAccumulator * 0.99f;

    if (speedAccumulator >= 1.0f)
    {
        speedAccumulator -= 1.0f;
        heldSample = tapeStep (input);
    }

    return heldSample;
}

float TapeEngine::tapeStep (float input) noexcept
{
    const uint64_t position = writeIndex.load();
    const auto length = static_cast<int32_t> (tapeLength);

    double r = noiseState * noiseState;
    r = r - static_cast<double> (static_cast<int32_t> (r));
    const double noise = (r - 0.5) * 2.0;
    noiseState = r + 19.0;

    const float drop = dropoutMap[position] * 0.5f;
    const float hiss = noiseFilter.process (static_cast<float> (noise) * 0.0025f * (1.0f - drop));
    const float recorded = input + hiss;

    tapeBuffer[position] = tapeBuffer[position] * 0.002f;

    auto trailing = [&] (int32_t offset)
    {
        int32_t p = static_cast<int32_t> (position) - offset;
        if (p < 0)
            p += length;
        return static_cast<size_t> (p);
    };

    const auto recordPosition = trailing (recordHeadOffset);
    tapeBuffer[recordPosition] = recorded + tapeBuffer[recordPosition];

    float heads = 0.0f;
    for (int head = 0; head < 3; ++head)
        if (headEnabled[head].load())
            heads += tapeBuffer[trailing (playHeadOffsets[head])];

    const uint64_t nextPosition = position + 1;
    writeIndex.store (nextPosition >= tapeLength ? 0 : nextPosition);

    const float a = headFilterA.process (heads);
    const float b = headFilterB.process (heads);
    return b * 0.15f + a * 0.85f;
}
