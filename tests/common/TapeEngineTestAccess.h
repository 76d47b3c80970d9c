#pragma once

#include "TapeEngine.h"

/** The one way tests reach inside the engine, and only while nothing else runs it. */
struct TapeEngineTestAccess
{
    /** Puts the tape at the speed that the Speed value asks for, skipping the seconds of glide. */
    static void startAtBaseSpeed (TapeEngine& engine) { engine.tapeSpeed = engine.speedBase.load(); }

    /** Moves the tape so that the given position lies under the erase head. */
    static void placeTape (TapeEngine& engine, uint64_t writeIndex) { engine.writeIndex = writeIndex; }
};
