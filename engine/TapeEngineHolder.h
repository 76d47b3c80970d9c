#pragma once

#include "TapeEngine.h"

#include <memory>

/** Owns one TapeEngine built for a fixed sample rate and is the only way the rest of the system
    reaches it: it forwards sample pairs, maps the eleven parameter values onto the engine's
    targets, clears filter states and reports the tape position.

    The holder itself gives no protection against being destroyed while another thread is inside
    one of its operations; its owner sees to that.
*/
class TapeEngineHolder
{
public:
    explicit TapeEngineHolder (float sampleRate);

    /** Builds the engine with a fixed seed for the C library's generator instead of the clock,
        so that its random dropouts and speed wander repeat exactly from run to run. */
    TapeEngineHolder (float sampleRate, unsigned int randomSeed);
    ~TapeEngineHolder();

    TapeEngineHolder (const TapeEngineHolder&) = delete;
    TapeEngineHolder& operator= (const TapeEngineHolder&) = delete;

    /** Processes one stereo sample pair in place. Audio thread only. */
    void process (float* left, float* right) noexcept { engine->process (left, right); }

    /** Applies one normalised value of the parameter at index (a Parameter::Index) to the
        engine's targets; a value outside 0 to 1 counts as the nearest end, not-a-number as 0.
        Indices outside the table change nothing. Any thread. */
    void setParameter (int index, float value);

    /** The dry gains and the echo that the last process() call applied: with them a host frame
        between two engine steps gets the same treatment as the frame of a step. Audio thread. */
    float getLeftGain() const noexcept;
    float getRightGain() const noexcept;
    float getEchoOutput() const noexcept;

    /** Has the resonant low-passes and the tone filter start from rest at the next process()
        call; the tape and everything else stay. Any thread. */
    void resetFilterStates();

    /** writeIndex / tapeLength in single precision, in [0, 1). Any thread. */
    float getTapePosition() const;

    /** The engine, for reading its targets, layout and state through its own interface. */
    TapeEngine& getEngine() noexcept { return *engine; }
    const TapeEngine& getEngine() const noexcept { return *engine; }

private:
    std::unique_ptr<TapeEngine> engine;
};
