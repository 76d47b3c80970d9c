#pragma once

#include "ButterworthLowpass4.h"
#include "ParameterSmoother.h"
#include "RelaxedAtomic.h"
#include "ResonantLowpass2.h"
#include "ToneFilter.h"
#include "WaveLfo.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The tape-echo signal model: a loop of tape running past an erase head, a record head and
    three playback heads at a wandering speed, with hiss, hum, head response, saturation, a
    limiter, a tone filter and an output low-pass that follows the tape speed.

    Built for one sample rate; processes one stereo sample pair at a time, in place. All memory
    (the tape and the dropout map) is allocated by the constructor.

    Everything is public because the engine is only ever reached through TapeEngineHolder, which
    writes the target fields, and through tests that look inside. The target fields, the head
    gain, the write index and the filter states that the holder clears are touched by other
    threads while process() runs, so they are relaxed atomics; everything else belongs to the
    audio thread.
*/
class TapeEngine
{
public:
    /** Seeds the engine's C library generator with the current time. */
    explicit TapeEngine (float sampleRate);

    /** Seeds the engine's C library generator with the given seed instead, so that a run can be
        reproduced exactly. */
    TapeEngine (float sampleRate, unsigned int randomSeed);

    TapeEngine (const TapeEngine&) = delete;
    TapeEngine& operator= (const TapeEngine&) = delete;

    void process (float* left, float* right) noexcept;

    /** The parameters' effects on the targets, each from a normalised value in [0, 1]; a switch
        counts as on above 0. Any thread. */
    void setInputLeft (float value) noexcept;
    void setInputRight (float value) noexcept;
    void setSwell (float value) noexcept;
    void setRepeat (float value) noexcept;
    void setTone (float value) noexcept;
    void setSpeed (float value) noexcept;
    void setHead (int head, float value) noexcept; // head 0, 1 or 2
    void setToneDefeat (float value) noexcept;
    void setDelayOn (float value) noexcept;

    float resampleStep (float input) noexcept;
    float tapeStep (float input) noexcept;
    void updateHeadGain() noexcept;

    /** Clears the resonant low-passes and the tone filter, from any thread. process() keeps the
        states of the filters that the tape steps run in registers during a call, so a clear that
        overlaps a call could be overwritten by it; the count of clears tells the next call to
        start those filters from rest once more. */
    void resetFilterStates() noexcept;

    /** The state that the tape steps advance. process() works on a copy that stays in registers
        across its five sub-steps, and writes it back once. */
    struct TapeState
    {
        uint64_t writeIndex;
        float speedAccumulator;
        float heldSample;
        double noiseState;
        float noiseFilter1, noiseFilter2;
        float headFilterA1, headFilterA2;
        float headFilterB1, headFilterB2;
    };

    TapeState loadTapeState() noexcept;
    void storeTapeState (const TapeState& state) noexcept;
    float resampleStep (TapeState& state, float input, float speed) noexcept;
    float tapeStep (TapeState& state, float input) noexcept;

    /** The hum's two waves before scaling: tanh (sin (2 phase)) + tanh (12 sinf (phase)), the
        sines and tanh in double precision, the sum rounded to single precision. */
    static float humWaves (float phase) noexcept;

    float sampleRate;
    float invSampleRate;
    std::vector<float> tapeBuffer;
    std::vector<float> dropoutMap;
    uint64_t tapeLength = 0;
    RelaxedAtomic<uint64_t> writeIndex{0};
    int32_t spliceStart = 0;
    int32_t recordHeadOffset = 0;
    int32_t playHeadOffsets[3] = {};
    float humPhase = 0.0f;
    float tapeSpeed = 0.5f;
    float speedAccumulator = 0.0f;
    float heldSample = 0.0f;
    float feedbackSample = 0.0f;
    float echoOutput = 0.0f; // the echo that the last process() call added to both outputs
    RelaxedAtomic<float> headGain{1.0f};
    float speedRiseCoef = 0.0f;
    float speedFallCoef = 0.0f;
    float envelope = 0.0f;
    float envelopeAttackCoef = 0.0f;
    float envelopeReleaseCoef = 0.0f;
    double noiseState = 1900.0 / 99.0;
    CLibraryRandom random; // the dropout map and the speed wander draw from it
    std::unique_ptr<WaveLfo> lfo;
    ResonantLowpass2 headFilterA;
    ResonantLowpass2 headFilterB;
    ResonantLowpass2 noiseFilter;
    ResonantLowpass2 lowCutFilter;
    ToneFilter toneFilter;
    ButterworthLowpass4 outputFilter;
    ParameterSmoother inputLeftGain;
    ParameterSmoother inputRightGain;
    ParameterSmoother echoLevel;
    ParameterSmoother repeatAmount;
    RelaxedAtomic<float> inputLeftTarget{0.0f};
    RelaxedAtomic<float> inputRightTarget{0.0f};
    RelaxedAtomic<float> echoLevelTarget{0.0f};
    RelaxedAtomic<float> repeatTarget{0.0f};
    RelaxedAtomic<float> toneFilterOn{0.0f};
    RelaxedAtomic<float> speedBase{0.0f};
    RelaxedAtomic<float> motorOn{1.0f};
    RelaxedAtomic<bool> headEnabled[3];
    std::atomic<uint32_t> filterResetCount{0};
    uint32_t filterResetsSeen = 0;

    /** The cubic saturation: 1.5y - 0.5y^3 of y clamped to [-1, 1], exactly +-1 at the ends. */
    static float saturate (float y) noexcept
    {
        y = std::min (1.0f, std::max (-1.0f, y));
        return y * 1.5f - ((y * 0.5f) * y) * y;
    }

    /** The largest magnitude the record head writes. Ordinary signals stay far below it (two
        full-scale inputs and the feedback sum to about 3); a larger one only drives the saturation
        harder, so bounding it costs no sound, while one turn of the loop erases what was recorded
        to 0.2 %: a bounded recording fades below the hiss within two turns, where a recording
        near the float range would keep the loop saturated for many. */
    static constexpr float recordLimit = 16.0f;

    /** Length of a dropout run in tape positions. */
    int32_t dropoutWindow() const noexcept;

private:
    void drawDropoutMap();
};
