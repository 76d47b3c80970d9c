#include "TapeEngine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The tape steps run up to five times per sample pair; inlined into process(), their state stays
// in registers from one step to the next.
#if defined(_MSC_VER)
#define QUORVEL_ALWAYS_INLINE __forceinline
#else
#define QUORVEL_ALWAYS_INLINE inline __attribute__ ((always_inline))
#endif

namespace
{
constexpr float twoPi = 6.2831855f;

/** Estimates of the hum's sine and hyperbolic tangents, each within 1e-13 of the exact value
    (Taylor remainders below 3e-14, the rest a few double roundings), with no library call.

    The library's own results lie within two units in the last place of the exact values, so the
    double-precision sum that the hum rounds to single precision lies within errorBound of the
    estimated sum: where both ends of that interval round to the same float, so does the sum.
*/
namespace HumEstimate
{
    constexpr double errorBound = 1.0e-12;

    /** sin (x) for 0 <= x < 13: the nearest multiple of pi/2 is taken off, leaving |r| <= pi/4
        (the reduction error stays below 3e-15 there), then the Taylor series of the sine or
        cosine of r up to r^13 or r^14. */
    inline double sinOf (double x) noexcept
    {
        constexpr double halfPi = 1.5707963267948966;
        const auto quadrant = static_cast<int> (x * (1.0 / halfPi) + 0.5);
        const double r = x - quadrant * halfPi;
        const double r2 = r * r;

        double value;
        if ((quadrant & 1) == 0)
        {
            double p = 1.0 / 6227020800.0;
            p = -1.0 / 39916800.0 + r2 * p;
            p = 1.0 / 362880.0 + r2 * p;
            p = -1.0 / 5040.0 + r2 * p;
            p = 1.0 / 120.0 + r2 * p;
            p = -1.0 / 6.0 + r2 * p;
            value = r + r * (r2 * p);
        }
        else
        {
            double p = -1.0 / 87178291200.0;
            p = 1.0 / 479001600.0 + r2 * p;
            p = -1.0 / 3628800.0 + r2 * p;
            p = 1.0 / 40320.0 + r2 * p;
            p = -1.0 / 720.0 + r2 * p;
            p = 1.0 / 24.0 + r2 * p;
            p = -0.5 + r2 * p;
            value = 1.0 + r2 * p;
        }

        return (quadrant & 2) == 0 ? value : -value;
    }

    /** exp (z) for |z| <= 24: z = k ln 2 + r with |r| <= ln 2 / 2, the Taylor series of exp (r)
        up to r^11 (relative remainder below 1e-14), scaled by 2^k through the exponent bits. */
    inline double expOf (double z) noexcept
    {
        constexpr double ln2High = 0.6931471803691238; // the top 32 bits of ln 2: k ln2High is exact
        constexpr double ln2Low = 1.9082149292705877e-10;
        const int k = static_cast<int> (z * 1.4426950408889634 + 64.5) - 64;
        const double r = (z - k * ln2High) - k * ln2Low;

        double p = 1.0 / 39916800.0;
        p = 1.0 / 3628800.0 + r * p;
        p = 1.0 / 362880.0 + r * p;
        p = 1.0 / 40320.0 + r * p;
        p = 1.0 / 5040.0 + r * p;
        p = 1.0 / 720.0 + r * p;
        p = 1.0 / 120.0 + r * p;
        p = 1.0 / 24.0 + r * p;
        p = 1.0 / 6.0 + r * p;
        p = 0.5 + r * p;
        p = 1.0 + r * p;
        p = 1.0 + r * p;

        const uint64_t scaleBits = static_cast<uint64_t> (k + 1023) << 52;
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);
        return p * scale;
    }

    /** tanh (y) for |y| <= 12, as 1 - 2 / (exp (2y) + 1): a relative error e in the exponential
        changes the result by at most e / 2. */
    inline double tanhOf (double y) noexcept
    {
        return 1.0 - 2.0 / (expOf (y + y) + 1.0);
    }
} // namespace HumEstimate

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
    , random (randomSeed)
{
    tapeLength = static_cast<uint64_t> (static_cast<double> (sampleRate) * 1.1 * 5.0);
    tapeBuffer.assign (tapeLength, 0.0f);
    spliceStart =
        static_cast<int32_t> (tapeLength) - static_cast<int32_t> (static_cast<double> (tapeLength) * 0.02);

    drawDropoutMap();

    speedRiseCoef = smoothingCoefficient (sampleRate, 3600.0f);
    speedFallCoef = smoothingCoefficient (sampleRate, 1500.0f);
    envelopeAttackCoef = smoothingCoefficient (sampleRate, 100.0f);
    envelopeReleaseCoef = envelopeAttackCoef;

    lfo = std::make_unique<WaveLfo> (sampleRate, random);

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
        if ((random.next() & 0x7fff) == 0)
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

void TapeEngine::setInputLeft (float value) noexcept
{
    inputLeftTarget = value;
}

void TapeEngine::setInputRight (float value) noexcept
{
    inputRightTarget = value;
}

void TapeEngine::setSwell (float value) noexcept
{
    echoLevelTarget = value * 0.9f;
}

void TapeEngine::setRepeat (float value) noexcept
{
    repeatTarget = value * value;
}

void TapeEngine::setTone (float value) noexcept
{
    toneFilter.coefficient = (11000.0f - value * 8500.0f) * toneFilter.invSampleRate * 4.0f;
}

void TapeEngine::setSpeed (float value) noexcept
{
    speedBase = value * 0.65f + 0.35f;
    lfo->setRate (value * 6.0f + 1.1f);
}

void TapeEngine::setHead (int head, float value) noexcept
{
    headEnabled[head] = value > 0.0f;
    updateHeadGain();
}

void TapeEngine::setToneDefeat (float value) noexcept
{
    toneFilterOn = value > 0.0f ? 1.0f : 0.0f;
    if (value <= 0.0f)
        toneFilter.reset();
}

void TapeEngine::setDelayOn (float value) noexcept
{
    motorOn = value > 0.0f ? 1.0f : 0.0f;
}

void TapeEngine::updateHeadGain() noexcept
{
    float gain = 1.25f;

    for (auto& enabled : headEnabled)
        if (enabled.load())
            gain -= 0.25f;

    headGain.store (gain);
}

QUORVEL_ALWAYS_INLINE TapeEngine::TapeState TapeEngine::loadTapeState() noexcept
{
    TapeState state{writeIndex.load(),
                    speedAccumulator,
                    heldSample,
                    noiseState,
                    noiseFilter.state1.load(),
                    noiseFilter.state2.load(),
                    headFilterA.state1.load(),
                    headFilterA.state2.load(),
                    headFilterB.state1.load(),
                    headFilterB.state2.load()};

    // A clear since the last call may have been overwritten by that call's write-back.
    const auto resets = filterResetCount.load (std::memory_order_acquire);
    if (resets != filterResetsSeen)
    {
        filterResetsSeen = resets;
        state.noiseFilter1 = state.noiseFilter2 = 0.0f;
        state.headFilterA1 = state.headFilterA2 = 0.0f;
        state.headFilterB1 = state.headFilterB2 = 0.0f;
    }

    return state;
}

QUORVEL_ALWAYS_INLINE void TapeEngine::storeTapeState (const TapeState& state) noexcept
{
    writeIndex.store (state.writeIndex);
    speedAccumulator = state.speedAccumulator;
    heldSample = state.heldSample;
    noiseState = state.noiseState;
    noiseFilter.state1.store (state.noiseFilter1);
    noiseFilter.state2.store (state.noiseFilter2);
    headFilterA.state1.store (state.headFilterA1);
    headFilterA.state2.store (state.headFilterA2);
    headFilterB.state1.store (state.headFilterB1);
    headFilterB.state2.store (state.headFilterB2);
}

QUORVEL_ALWAYS_INLINE float TapeEngine::tapeStep (TapeState& state, float input) noexcept
{
    const uint64_t position = state.writeIndex;
    const auto length = static_cast<int32_t> (tapeLength);
    float* const tape = tapeBuffer.data();

    double r = state.noiseState * state.noiseState;
    r = r - static_cast<double> (static_cast<int32_t> (r));
    const double noise = (r - 0.5) * 2.0;
    state.noiseState = r + 19.0;

    const float drop = dropoutMap[position] * 0.5f;
    const float hissInput = static_cast<float> (noise) * 0.0025f * (1.0f - drop);
    const float hiss = noiseFilter.step (hissInput, state.noiseFilter1, state.noiseFilter2);
    const float recorded = input + hiss;

    tape[position] = tape[position] * 0.002f;

    auto trailing = [position, length] (int32_t offset)
    {
        int32_t p = static_cast<int32_t> (position) - offset;
        if (p < 0)
            p += length;
        return static_cast<size_t> (p);
    };

    const auto recordPosition = trailing (recordHeadOffset);
    tape[recordPosition] = recorded + tape[recordPosition];

    float heads = 0.0f;
    if (headEnabled[0].load())
        heads += tape[trailing (playHeadOffsets[0])];
    if (headEnabled[1].load())
        heads += tape[trailing (playHeadOffsets[1])];
    if (headEnabled[2].load())
        heads += tape[trailing (playHeadOffsets[2])];

    const uint64_t nextPosition = position + 1;
    state.writeIndex = nextPosition >= tapeLength ? 0 : nextPosition;

    const float a = headFilterA.step (heads, state.headFilterA1, state.headFilterA2);
    const float b = headFilterB.step (heads, state.headFilterB1, state.headFilterB2);
    return b * 0.15f + a * 0.85f;
}

QUORVEL_ALWAYS_INLINE float TapeEngine::resampleStep (TapeState& state, float input, float speed) noexcept
{
    state.speedAccumulator += speed;

    // In the splice zone the tape drags, so its steps come a little later.
    if (state.writeIndex > static_cast<uint64_t> (spliceStart))
        state.speedAccumulator = state.speedAccumulator * 0.99f;

    if (state.speedAccumulator >= 1.0f)
    {
        state.speedAccumulator -= 1.0f;
        state.heldSample = tapeStep (state, input);
    }

    return state.heldSample;
}

float TapeEngine::humWaves (float phase) noexcept
{
    const float doubledPhase = phase + phase;
    const float fastArgument = 12.0f * std::sin (phase);

    // Only the single-precision rounding of the sum is kept, so a cheaper estimate of it within
    // a proven error bound usually decides that rounding already; where it does not (within the
    // bound of a rounding boundary), the library functions decide it as usual.
    if (doubledPhase >= 0.0f && doubledPhase < 13.0f)
    {
        const double estimate = HumEstimate::tanhOf (HumEstimate::sinOf (doubledPhase)) +
                                HumEstimate::tanhOf (static_cast<double> (fastArgument));
        const auto low = static_cast<float> (estimate - HumEstimate::errorBound);
        const auto high = static_cast<float> (estimate + HumEstimate::errorBound);

        if (low == high)
            return low;
    }

    return static_cast<float> (std::tanh (std::sin (static_cast<double> (doubledPhase))) +
                               std::tanh (static_cast<double> (fastArgument)));
}

void TapeEngine::process (float* left, float* right) noexcept
{
    humPhase += invSampleRate * 50.0f * twoPi;

    if (humPhase >= twoPi)
        humPhase -= twoPi;

    feedbackSample += humWaves (humPhase) * 0.0015f;

    const float repeat = repeatAmount.next (repeatTarget.load());

    // The tape records the inputs as they arrive; the input gains only scale the dry signal.
    float recordSignal = (*left + *right) + repeat * feedbackSample;
    recordSignal = recordSignal > -recordLimit ? recordSignal : -recordLimit;
    recordSignal = recordSignal < recordLimit ? recordSignal : recordLimit;

    *left = inputLeftGain.next (inputLeftTarget.load()) * *left;
    *right = inputRightGain.next (inputRightTarget.load()) * *right;

    const float wander = lfo->next();
    const float speedTarget = std::abs ((wander * 0.015f + speedBase.load()) * motorOn.load());
    const float speedCoef = speedTarget > tapeSpeed ? speedRiseCoef : speedFallCoef;
    const float speed = speedTarget + (tapeSpeed - speedTarget) * speedCoef;
    tapeSpeed = speed;

    // Starting the sum from -0 leaves the first result exactly as it is, sign of zero included.
    auto tapeState = loadTapeState();
    float tapeSum = -0.0f;
    for (int subStep = 0; subStep < 5; ++subStep)
        tapeSum += resampleStep (tapeState, recordSignal, speed);
    storeTapeState (tapeState);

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

    outputFilter.setCutoff (sampleRate * 0.15f * speed, 0.0f);
    const float echo = outputFilter.process (feedbackSample);

    const float echoGain = echoLevel.next (speed > 0.01f ? echoLevelTarget.load() : 0.0f);

    const float wet = echo * echoGain;
    echoOutput = wet;
    *left = wet + *left;
    *right = wet + *right;
}

void TapeEngine::resetFilterStates() noexcept
{
    headFilterA.reset();
    headFilterB.reset();
    noiseFilter.reset();
    lowCutFilter.reset();
    toneFilter.reset();
    filterResetCount.fetch_add (1, std::memory_order_release);
}

float TapeEngine::resampleStep (float input) noexcept
{
    auto state = loadTapeState();
    const float out = resampleStep (state, input, tapeSpeed);
    storeTapeState (state);
    return out;
}

float TapeEngine::tapeStep (float input) noexcept
{
    auto state = loadTapeState();
    const float out = tapeStep (state, input);
    storeTapeState (state);
    return out;
}
