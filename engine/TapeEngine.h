#pragma once

#include "ButterworthLowpass4.h"
#include "CLibraryRandom.h"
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

    Threads: process() and the getters marked "audio thread" belong to the audio thread (or to
    whoever calls process()). The setters, resetFilterStates() and the tape position may be used
    from any thread at any time: what they share with process() is held in relaxed atomics, and
    the filters that other threads want cleared are cleared by process() itself.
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

    /** Processes one sample pair in place: the dry inputs scaled by the input gains, plus the
        echo. Audio thread. */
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

    /** Asks for the resonant low-passes and the tone filter to start from rest; the next
        process() call clears them before it runs them. The tape and everything else stay.
        Any thread. */
    void resetFilterStates() noexcept;

    /** The targets as the setters left them. Any thread. */
    struct Targets
    {
        float inputLeft, inputRight, echoLevel, repeat, toneCoefficient, speedBase;
        int32_t wanderPhaseIncrement; // per sample, of the speed wander's 32-bit phase
        bool headEnabled[3];
        float headGain, toneFilterOn, motorOn;
    };

    Targets getTargets() const noexcept;

    /** The loop and its heads, fixed by the sample rate. */
    struct Layout
    {
        uint64_t tapeLength;
        int32_t spliceStart; // the last position before the splice zone
        int32_t recordHeadOffset;
        int32_t playHeadOffsets[3]; // how many positions each head trails the erase head
        int32_t dropoutWindow;      // the length of one dropout run, in positions
    };

    Layout getLayout() const noexcept;

    /** The smoothing coefficients, fixed by the sample rate: each leaves 1 % of a jump after
        3.6 s (speed rising), 1.5 s (speed falling) and 0.1 s (the limiter's envelope). */
    struct Smoothing
    {
        float speedRise, speedFall, envelopeAttack, envelopeRelease;
    };

    Smoothing getSmoothing() const noexcept;

    float getSampleRate() const noexcept { return sampleRate; }

    /** The smoothed tape speed in tape positions per sub-step. Audio thread. */
    float getTapeSpeed() const noexcept { return tapeSpeed; }

    /** The dry gains and the echo that the last process() call applied. Audio thread. */
    float getLeftGain() const noexcept { return inputLeftGain.state; }
    float getRightGain() const noexcept { return inputRightGain.state; }
    float getEchoOutput() const noexcept { return echoOutput; }

    /** What the loop holds, one float per position, and where the hiss dips. Audio thread. */
    const std::vector<float>& getTape() const noexcept { return tapeBuffer; }
    const std::vector<float>& getDropoutMap() const noexcept { return dropoutMap; }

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

    /** The position under the erase head, in [0, getTapeLength()). Any thread. */
    uint64_t getWriteIndex() const noexcept { return writeIndex.load(); }

    /** The number of positions on the loop. */
    uint64_t getTapeLength() const noexcept { return tapeLength; }

private:
    // Tests place the tape and start it at its base speed directly, so that they need not run
    // seconds of audio to get there.
    friend struct TapeEngineTestAccess;

    /** The position under the erase head. process() advances it; other threads read it for the
        tape position. */
    RelaxedAtomic<uint64_t> writeIndex{0};

    uint64_t tapeLength = 0;

    /** What the tape steps advance besides the tape, the write index and their filters. */
    struct Transport
    {
        float speedAccumulator = 0.0f;
        float heldSample = 0.0f;
        double noiseState = 0.0;
    };

    /** The tape steps of one process() call. They run on local copies of the transport, the write
        index, their filters and the fields they read, which stay in registers where the tape's
        floats could otherwise alias them, and write the copies back once. */
    struct TapeSteps;

    /** The noise filter and the two head filters, which every tape step runs. */
    struct StepFilters;

    void drawDropoutMap();
    void updateHeadGain() noexcept;
    void applyRequestedClears() noexcept;

    float sampleRate;
    float invSampleRate;
    std::vector<float> tapeBuffer;
    std::vector<float> dropoutMap;
    int32_t spliceStart = 0;
    int32_t recordHeadOffset = 0;
    int32_t playHeadOffsets[3] = {};
    float humPhase = 0.0f;
    float tapeSpeed = 0.5f;
    float feedbackSample = 0.0f;
    float echoOutput = 0.0f; // the echo that the last process() call added to both outputs
    float speedRiseCoef = 0.0f;
    float speedFallCoef = 0.0f;
    float envelope = 0.0f;
    float envelopeAttackCoef = 0.0f;
    float envelopeReleaseCoef = 0.0f;
    CLibraryRandom random; // the dropout map and the speed wander draw from it
    std::unique_ptr<WaveLfo> lfo;

    Transport transport;
    ResonantLowpass2 noiseFilter; // shapes the hiss
    ResonantLowpass2 headFilterA; // the head response: these two on the same input, mixed
    ResonantLowpass2 headFilterB;
    ResonantLowpass2 lowCutFilter;
    ToneFilter toneFilter;
    ButterworthLowpass4 outputFilter;
    ParameterSmoother inputLeftGain;
    ParameterSmoother inputRightGain;
    ParameterSmoother echoLevel;
    ParameterSmoother repeatAmount;

    // The targets: written by the setters on any thread, read by process().
    RelaxedAtomic<float> inputLeftTarget{0.0f};
    RelaxedAtomic<float> inputRightTarget{0.0f};
    RelaxedAtomic<float> echoLevelTarget{0.0f};
    RelaxedAtomic<float> repeatTarget{0.0f};
    RelaxedAtomic<float> toneFilterOn{0.0f};
    RelaxedAtomic<float> speedBase{0.0f};
    RelaxedAtomic<float> motorOn{1.0f};
    RelaxedAtomic<bool> headEnabled[3];
    RelaxedAtomic<float> headGain{1.0f};

    // Clears asked for by other threads and not yet carried out by process(), as ClearRequest bits.
    std::atomic<uint32_t> clearRequests{0};
};
