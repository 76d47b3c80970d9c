#pragma once

#include <cstdint>

/** One control of the effect. Everything that needs to know the controls reads this one table:
    the processor builds its parameters and MIDI map from it, the state chunk takes the ids and
    names from it, and the editor names its controls after the ids. */
struct ParameterDefinition
{
    char group[16];
    char id[16];
    char name[128];
    int32_t maxValue;
    int32_t defaultValue;
    int32_t midiController;
};

constexpr int numParameters = 11;

/** A row's index is the parameter's index everywhere, and so the order in which hosts list the
    parameters. The id prefixes are historical: "btn_rpt", "btn_ton" and "btn_spd" are knobs. */
// clang-format off
inline constexpr ParameterDefinition parameterDefinitions[numParameters] = {
    { "dly_prm", "pot_inl", "Input Left",   127, 127,  8 },
    { "dly_prm", "pot_inr", "Input Right",  127, 127,  9 },
    { "dly_prm", "pot_swl", "Swell",        127,  64,  7 },
    { "dly_prm", "btn_rpt", "Repeat",       127,  64, 92 },
    { "dly_prm", "btn_ton", "Tone",         127, 127, 93 },
    { "dly_prm", "btn_spd", "Speed",        127,  64, 91 },
    { "dly_prm", "btn_hd1", "Head 1",         1,   0, 12 },
    { "dly_prm", "btn_hd2", "Head 2",         1,   0, 13 },
    { "dly_prm", "btn_hd3", "Head 3",         1,   1, 14 },
    { "dly_prm", "btn_tnd", "Tone Defeat",    1,   0, 15 },
    { "dly_prm", "btn_tog", "Delay On/Off",   1,   1, 16 },
};
// clang-format on
