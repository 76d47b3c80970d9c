#pragma once

#include <cstdint>

/** Which MIDI controller moves a parameter, and how its value range maps onto the parameter. */
struct MidiControllerMapping
{
    int32_t controller;
    int32_t channel;   // 1 to 16, or 0 for every channel
    int32_t rangeLow;  // controller value that gives the parameter value 0
    int32_t rangeHigh; // controller value that gives the parameter value 1
};
