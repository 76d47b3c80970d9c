#include "TapeEngine.h"

#include "EngineSimd.h"
#include "HumWaves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// The loop and its heads.
constexpr double secondsPerTurn = 1.1;  // one turn of the loop at speed 1
constexpr double subStepsPerPair = 5.0; // tape positions per sample pair at speed 1
constexpr double spliceShare = 0.02;    // the splice zone: this share at the end of the loop
constexpr float spliceDrag = 0.99f;     // in the splice zone each sub-step keeps this much of the accumulator
constexpr float headSpacingUnits = 57.0f; // the loop's length in the units the head positions are given in
constexpr float recordHeadUnits = 3.5f;   // how far the record head trails the erase head, in those units
constexpr float playHeadUnits[3] = {7.2f, 9.7f, 12.9f}; // the same for playback heads 1, 2 and 3
constexpr float eraseResidue = 0.002f;                  // what the erase head leaves of the old recording
constexpr float headGainNoHead = 1.25f;                 // the level compensation with no head enabled...
constexpr float headGainPerHead = 0.25f;                // ...less this much for each enabled head

// Hiss: a chaotic map x -> frac (x^2) + 19 in double precision, whose fraction is the noise. The
// offset keeps the state in [19, 20), where squaring scrambles the fraction's bits.
constexpr double noiseMapStart = 1900.0 / 99.0;
constexpr double noiseMapOffset = 19.0;
constexpr float hissLevel = 0.0025f;     // the hiss before its filter, for noise in [-1, 1)
constexpr float dropoutHissDip = 0.5f;   // the share of the hiss a dropout takes away
constexpr float dropoutSeconds = 0.045f; // the length of one dropout run

// Hum from the mains: a 50 Hz wave and its squared 100 Hz companion, fed into the loop.
constexpr float humHz = 50.0f;
constexpr float humLevel = 0.0015f;

// The speed: a nominal speed with a random wander, smoothed like a motor with inertia.
constexpr float wanderDepth = 0.015f;  // the wander's span in speed units
constexpr float speedRiseMs = 3600.0f; // 1 % of a speed rise left after this time
constexpr float speedFallMs = 1500.0f; // 1 % of a speed fall left after this time

// The playback chain: head response, low cut, saturation, limiter, output low-pass.
constexpr float headWeightA = 0.85f; // the head response mixes its two resonances
constexpr float headWeightB = 0.15f;
constexpr float headsToLevel = 0.25f;    // the summed sub-steps' scale, with the head gain
constexpr float lowCutMakeUp = 0.667f;   // the level after the low cut
constexpr float envelopeMs = 100.0f;     // the limiter envelope's attack and release
constexpr float quietThreshold = 0.003f; // below this envelope the quiet gate...
constexpr float quietGain = 0.8f;        // ...lowers the signal by this factor
constexpr float limiterSlope = 1.3f;     // limiter gain = 1 / (envelope * slope + floor), at most 1
constexpr float limiterFloor = 0.001f;
constexpr float outputCutoffPerSpeed = 0.15f; // the output low-pass's cutoff per sample rate and speed unit
constexpr float stoppedSpeed = 0.01f;         // at or below this speed the echo fades out

// The parameters' ranges.
constexpr float swellMaximum = 0.9f;     // the echo level at full Swell
constexpr float toneTopHz = 11000.0f;    // the tone filter's frequency at Tone 0...
constexpr float toneSpanHz = 8500.0f;    // ...less this much at Tone 1
constexpr float speedSpan = 0.65f;       // the nominal speed runs from speedLowest...
constexpr float speedLowest = 0.35f;     // ...to speedLowest + speedSpan
constexpr float wanderHzPerSpeed = 6.0f; // the wander's rate runs from wanderLowestHz...
constexpr float wanderLowestHz = 1.1f;   // ...to wanderLowestHz + wanderHzPerSpeed

enum ClearRequest : uint32_t
{
    clearAllFilters = 1,
    clearToneFilter = 2
};

float smoothingCoefficient (float sampleRate, float milliseconds) noexcept
{
    // Shrinks the distance to a fixed target to 1 % after the given time.
    return std::exp (std::log (0.01f) / (sampleRate * milliseconds * 0.001f));
}

int32_t dropoutWindow (float sampleRate) noexcept
{
    return static_cast<int32_t> (sampleRate * dropoutSeconds);
}

int32_t headOffset (uint64_t tapeLength, float units) noexcept
{
    return static_cast<int32_t> (static_cast<float> (tapeLength) * units / headSpacingUnits);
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
    tapeLength = static_cast<uint64_t> (static_cast<double> (sampleRate) * secondsPerTurn * subStepsPerPair);
    tapeBuffer.assign (tapeLength, 0.0f);
    spliceStart = static_cast<int32_t> (tapeLength) -
                  static_cast<int32_t> (static_cast<double> (tapeLength) * spliceShare);

    drawDropoutMap();

    speedRiseCoef = smoothingCoefficient (sampleRate, speedRiseMs);
    speedFallCoef = smoothingCoefficient (sampleRate, speedFallMs);
    envelopeAttackCoef = smoothingCoefficient (sampleRate, envelopeMs);
    envelopeReleaseCoef = envelopeAttackCoef;

    lfo = std::make_unique<WaveLfo> (sampleRate, random);

    // The filters' frequencies are given for 44100 Hz.
    const float rateRatio = 44100.0f / sampleRate;
    transport.noiseState = noiseMapStart;
    headFilterA.setCoefficients (rateRatio * 0.18f, 0.38f);
    headFilterB.setCoefficients (rateRatio * 0.11f, 0.71f);
    noiseFilter.setCoefficients (rateRatio * 0.11f, 0.25f);
    lowCutFilter.setCoefficients (rateRatio * 0.03f, 0.5f);

    toneFilter.invSampleRate = 1.0f / sampleRate;
    toneFilter.reset();

    outputFilter.setSampleRate (sampleRate);

    recordHeadOffset = headOffset (tapeLength, recordHeadUnits);
    for (int head = 0; head < 3; ++head)
        playHeadOffsets[head] = headOffset (tapeLength, playHeadUnits[head]);
}

TapeEngine::Layout TapeEngine::getLayout() const noexcept
{
    return {tapeLength,
            spliceStart,
            recordHeadOffset,
            {playHeadOffsets[0], playHeadOffsets[1], playHeadOffsets[2]},
            dropoutWindow (sampleRate)};
}

TapeEngine::Smoothing TapeEngine::getSmoothing() const noexcept
{
    return {speedRiseCoef, speedFallCoef, envelopeAttackCoef, envelopeReleaseCoef};
}

TapeEngine::Targets TapeEngine::getTargets() const noexcept
{
    return {inputLeftTarget.load(),
            inputRightTarget.load(),
            echoLevelTarget.load(),
            repeatTarget.load(),
            toneFilter.coefficient.load(),
            speedBase.load(),
            lfo->phaseIncrement.load(),
            {headEnabled[0].load(), headEnabled[1].load(), headEnabled[2].load()},
            headGain.load(),
            toneFilterOn.load(),
            motorOn.load()};
}

void TapeEngine::drawDropoutMap()
{
    // Each draw whose low 15 bits are zero starts (or restarts) a run of `window` positions
    // where the hiss dips; the map begins outside any run.
    const int32_t window = dropoutWindow (sampleRate);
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
    echoLevelTarget = value * swellMaximum;
}

void TapeEngine::setRepeat (float value) noexcept
{
    repeatTarget = value * value;
}

void TapeEngine::setTone (float value) noexcept
{
    // The tone filter's coefficient for a frequency f is 4 f / rate.
    toneFilter.coefficient = (toneTopHz - value * toneSpanHz) * toneFilter.invSampleRate * 4.0f;
}

void TapeEngine::setSpeed (float value) noexcept
{
    speedBase = value * speedSpan + speedLowest;
    lfo->setRate (value * wanderHzPerSpeed + wanderLowestHz);
}

void TapeEngine::setHead (int head, float value) noexcept
{
    headEnabled[head] = value > 0.0f;
    updateHeadGain();
}

void TapeEngine::setToneDefeat (float value) noexcept
{
    toneFilterOn = value > 0.0f ? 1.0f : 0.0f;

    // Switched in again, the filter starts from rest.
    if (value <= 0.0f)
        clearRequests.fetch_or (clearToneFilter, std::memory_order_relaxed);
}

void TapeEngine::setDelayOn (float value) noexcept
{
    motorOn = value > 0.0f ? 1.0f : 0.0f;
}

void TapeEngine::updateHeadGain() noexcept
{
    float gain = headGainNoHead;

    for (auto& enabled : headEnabled)
        if (enabled.load())
            gain -= headGainPerHead;

    headGain.store (gain);
}

void TapeEngine::resetFilterStates() noexcept
{
    clearRequests.fetch_or (clearAllFilters, std::memory_order_relaxed);
}

QUORVEL_ALWAYS_INLINE void TapeEngine::applyRequestedClears() noexcept
{
    if (clearRequests.load (std::memory_order_relaxed) == 0)
        return;

    const auto requests = clearRequests.exchange (0, std::memory_order_relaxed);

    if ((requests & clearAllFilters) != 0)
    {
        headFilterA.reset();
        headFilterB.reset();
        noiseFilter.reset();
        lowCutFilter.reset();
    }

    if ((requests & (clearAllFilters | clearToneFilter)) != 0)
        toneFilter.reset();
}

/** The three filters of a tape step: the noise filter on the hiss, and headFilterA and
    headFilterB on the heads' sum, mixed. With SSE the three run side by side in the lanes of one
    register (A, B, noise, and noise once more): each lane makes the very operations of
    ResonantLowpass2::step, so only the instruction count changes. */
struct TapeEngine::StepFilters
{
    struct Outputs
    {
        float hiss, heads;
    };

#if QUORVEL_ENGINE_SSE2
    static_assert (sizeof (ResonantLowpass2) == 4 * sizeof (float) &&
                       offsetof (ResonantLowpass2, cutoffCoef) == 0 &&
                       offsetof (ResonantLowpass2, feedbackCoef) == 4 &&
                       offsetof (ResonantLowpass2, state1) == 8 && offsetof (ResonantLowpass2, state2) == 12,
                   "the filters are loaded as four floats each");

    __m128 cutoff, feedback, state1, state2;

    explicit StepFilters (const TapeEngine& engine) noexcept
    {
        const __m128 a = _mm_loadu_ps (&engine.headFilterA.cutoffCoef);
        const __m128 b = _mm_loadu_ps (&engine.headFilterB.cutoffCoef);
        const __m128 noise = _mm_loadu_ps (&engine.noiseFilter.cutoffCoef);
        const __m128 coefficientsAB = _mm_unpacklo_ps (a, b);        // cA cB fA fB
        const __m128 statesAB = _mm_unpackhi_ps (a, b);              // 1A 1B 2A 2B
        const __m128 coefficientsN = _mm_unpacklo_ps (noise, noise); // cN cN fN fN
        const __m128 statesN = _mm_unpackhi_ps (noise, noise);       // 1N 1N 2N 2N
        cutoff = _mm_movelh_ps (coefficientsAB, coefficientsN);
        feedback = _mm_movehl_ps (coefficientsN, coefficientsAB);
        state1 = _mm_movelh_ps (statesAB, statesN);
        state2 = _mm_movehl_ps (statesN, statesAB);
    }

    void writeBack (TapeEngine& engine) const noexcept
    {
        const __m128 statesAB = _mm_unpacklo_ps (state1, state2);
        const __m128 statesN = _mm_unpackhi_ps (state1, state2);
        _mm_storel_pi (reinterpret_cast<__m64*> (&engine.headFilterA.state1), statesAB);
        _mm_storeh_pi (reinterpret_cast<__m64*> (&engine.headFilterB.state1), statesAB);
        _mm_storel_pi (reinterpret_cast<__m64*> (&engine.noiseFilter.state1), statesN);
    }

    QUORVEL_ALWAYS_INLINE Outputs process (float hissInput, float heads) noexcept
    {
        const __m128 in = _mm_movelh_ps (_mm_set1_ps (heads), _mm_set1_ps (hissInput));
        state1 = _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (state1, state2), feedback),
                                                     _mm_sub_ps (in, state1)),
                                         cutoff),
                             state1);
        state2 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (state1, state2), cutoff), state2);
        const __m128 weighted = _mm_mul_ps (state2, _mm_setr_ps (headWeightA, headWeightB, 0.0f, 0.0f));
        return {_mm_cvtss_f32 (_mm_movehl_ps (state2, state2)),
                _mm_cvtss_f32 (_mm_shuffle_ps (weighted, weighted, _MM_SHUFFLE (1, 1, 1, 1))) +
                    _mm_cvtss_f32 (weighted)};
    }
#else
    ResonantLowpass2 noise, a, b;

    explicit StepFilters (const TapeEngine& engine) noexcept
        : noise (engine.noiseFilter)
        , a (engine.headFilterA)
        , b (engine.headFilterB)
    {
    }

    void writeBack (TapeEngine& engine) const noexcept
    {
        engine.noiseFilter = noise;
        engine.headFilterA = a;
        engine.headFilterB = b;
    }

    QUORVEL_ALWAYS_INLINE Outputs process (float hissInput, float heads) noexcept
    {
        const float hiss = noise.process (hissInput);
        const float outA = a.process (heads);
        const float outB = b.process (heads);
        return {hiss, outB * headWeightB + outA * headWeightA};
    }
#endif
};

struct TapeEngine::TapeSteps
{
    // The engine's fields that the steps read, copied into locals: the tape's floats cannot alias
    // them, so they stay in registers across the steps. The head switches are read once per call.
    float* const tape;
    const float* const dropouts;
    const uint64_t length;
    const int32_t spliceStart;
    const int32_t recordOffset;
    const int32_t playOffsets[3];
    const bool heads[3];
    Transport run;
    StepFilters filters;
    uint64_t position;

    explicit TapeSteps (TapeEngine& engine) noexcept
        : tape (engine.tapeBuffer.data())
        , dropouts (engine.dropoutMap.data())
        , length (engine.tapeLength)
        , spliceStart (engine.spliceStart)
        , recordOffset (engine.recordHeadOffset)
        , playOffsets{engine.playHeadOffsets[0], engine.playHeadOffsets[1], engine.playHeadOffsets[2]}
        , heads{engine.headEnabled[0].load(), engine.headEnabled[1].load(), engine.headEnabled[2].load()}
        , run (engine.transport)
        , filters (engine)
        , position (engine.writeIndex.load())
    {
    }

    void writeBack (TapeEngine& engine) const noexcept
    {
        engine.transport = run;
        filters.writeBack (engine);
        engine.writeIndex.store (position);
    }

    /** The position the given offset behind the erase head, wrapped onto the loop. */
    QUORVEL_ALWAYS_INLINE size_t trailing (int32_t offset) const noexcept
    {
        int32_t p = static_cast<int32_t> (position) - offset;
        if (p < 0)
            p += static_cast<int32_t> (length);
        return static_cast<size_t> (p);
    }

    QUORVEL_ALWAYS_INLINE float tapeStep (float input) noexcept
    {
        // The playback heads trail the erase and record heads, so what they read is the same
        // whether they read before or after this step's erase and recording.
        float sum = 0.0f;
        if (heads[0])
            sum += tape[trailing (playOffsets[0])];
        if (heads[1])
            sum += tape[trailing (playOffsets[1])];
        if (heads[2])
            sum += tape[trailing (playOffsets[2])];

        double r = run.noiseState * run.noiseState;
        r = r - static_cast<double> (static_cast<int32_t> (r));
        const double noise = (r - 0.5) * 2.0;
        run.noiseState = r + noiseMapOffset;

        const float drop = dropouts[position] * dropoutHissDip;
        const float hissInput = static_cast<float> (noise) * hissLevel * (1.0f - drop);
        const auto filtered = filters.process (hissInput, sum);
        const float recorded = input + filtered.hiss;

        tape[position] = tape[position] * eraseResidue;

        const auto recordPosition = trailing (recordOffset);
        tape[recordPosition] = recorded + tape[recordPosition];

        const uint64_t nextPosition = position + 1;
        position = nextPosition >= length ? 0 : nextPosition;

        return filtered.heads;
    }

    QUORVEL_ALWAYS_INLINE float resampleStep (float input, float speed) noexcept
    {
        run.speedAccumulator += speed;

        // In the splice zone the tape drags, so its steps come a little later.
        if (position > static_cast<uint64_t> (spliceStart))
            run.speedAccumulator = run.speedAccumulator * spliceDrag;

        if (run.speedAccumulator >= 1.0f)
        {
            run.speedAccumulator -= 1.0f;
            run.heldSample = tapeStep (input);
        }

        return run.heldSample;
    }
};

void TapeEngine::process (float* left, float* right) noexcept
{
    applyRequestedClears();

    humPhase += invSampleRate * humHz * twoPi;

    if (humPhase >= twoPi)
        humPhase -= twoPi;

    feedbackSample += humWaves (humPhase) * humLevel;

    const float repeat = repeatAmount.next (repeatTarget.load());

    // The tape records the inputs as they arrive; the input gains only scale the dry signal.
    float recordSignal = (*left + *right) + repeat * feedbackSample;
    recordSignal = recordSignal > -recordLimit ? recordSignal : -recordLimit;
    recordSignal = recordSignal < recordLimit ? recordSignal : recordLimit;

    *left = inputLeftGain.next (inputLeftTarget.load()) * *left;
    *right = inputRightGain.next (inputRightTarget.load()) * *right;

    const float wander = lfo->next();
    const float speedTarget = std::abs ((wander * wanderDepth + speedBase.load()) * motorOn.load());
    const float speedCoef = speedTarget > tapeSpeed ? speedRiseCoef : speedFallCoef;
    const float speed = speedTarget + (tapeSpeed - speedTarget) * speedCoef;
    tapeSpeed = speed;

    // Starting the sum from -0 leaves the first result exactly as it is, sign of zero included.
    TapeSteps steps (*this);
    float tapeSum = -0.0f;
    for (int subStep = 0; subStep < 5; ++subStep)
        tapeSum += steps.resampleStep (recordSignal, speed);
    steps.writeBack (*this);

    const float tape = tapeSum * (headGain.load() * headsToLevel);

    float y = (tape - lowCutFilter.process (tape)) * lowCutMakeUp;

    y = saturate (y);

    const float level = std::abs (y);
    const float envelopeCoef = level > envelope ? envelopeAttackCoef : envelopeReleaseCoef;
    envelope = level + (envelope - level) * envelopeCoef;

    if (envelope < quietThreshold)
        y = y * quietGain;

    const float limiterGain = std::min (1.0f, 1.0f / (envelope * limiterSlope + limiterFloor));
    feedbackSample = limiterGain * y;

    if (toneFilterOn.load() > 0.0f)
        feedbackSample = toneFilter.process (feedbackSample);

    outputFilter.setCutoff (sampleRate * outputCutoffPerSpeed * speed, 0.0f);
    const float echo = outputFilter.process (feedbackSample);

    const float echoGain = echoLevel.next (speed > stoppedSpeed ? echoLevelTarget.load() : 0.0f);

    const float wet = echo * echoGain;
    echoOutput = wet;
    *left = wet + *left;
    *right = wet + *right;
}
