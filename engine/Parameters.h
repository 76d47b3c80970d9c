#pragma once

#include <cstdint>

/** The eleven controls of the effect. An index is the row of the control in
    parameterDefinitions and its index everywhere else: in the processor's parameters (and so the
    order in which hosts list them), in the engine holder's setParameter and in the editor. */
namespace Parameter
{
enum Index : int
{
    inputLeft,
    inputRight,
    swell,
    repeat,
    tone,
    speed,
    head1,
    head2,
    head3,
    toneDefeat,
    delayOn
};
} // namespace Parameter

constexpr int numParameters = Parameter::delayOn + 1;

/** One control of the effect. Everything that needs to know the controls reads this one table:
    the processor builds its parameters and MIDI map from it, the state chunk takes the ids and
    names from it, the editor names its controls after the ids, and the tests and benchmarks take
    the defaults from it. */
struct ParameterDefinition
{
    Parameter::Index index;
    char group[16];
    char id[16];
    char name[128];
    int32_t maxValue;
    int32_t defaultValue;
    int32_t midiController;
};

/** The id prefixes are historical: "btn_rpt", "btn_ton" and "btn_spd" are knobs. */
// clang-format off
inline constexpr ParameterDefinition parameterDefinitions[numParameters] = {
    { Parameter::inputLeft,  "dly_prm", "pot_inl", "Input Left",   127, 127,  8 },
    { Parameter::inputRight, "dly_prm", "pot_inr", "Input Right",  127, 127,  9 },
    { Parameter::swell,      "dly_prm", "pot_swl", "Swell",        127,  64,  7 },
    { Parameter::repeat,     "dly_prm", "btn_rpt", "Repeat",       127,  64, 92 },
    { Parameter::tone,       "dly_prm", "btn_ton", "Tone",         127, 127, 93 },
    { Parameter::speed,      "dly_prm", "btn_spd", "Speed",        127,  64, 91 },
    { Parameter::head1,      "dly_prm", "btn_hd1", "Head 1",         1,   0, 12 },
    { Parameter::head2,      "dly_prm", "btn_hd2", "Head 2",         1,   0, 13 },
    { Parameter::head3,      "dly_prm", "btn_hd3", "Head 3",         1,   1, 14 },
    { Parameter::toneDefeat, "dly_prm", "btn_tnd", "Tone Defeat",    1,   0, 15 },
    { Parameter::delayOn,    "dly_prm", "btn_tog", "Delay On/Off",   1,   1, 16 },
};
// clang-format on

constexpr bool rowsFollowTheirIndices()
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterDefinitions[i].index != i)
            return false;

    return true;
}

static_assert (rowsFollowTheirIndices(), "each row of parameterDefinitions must sit at its own index");

/** A row's default as the normalised value that the processor's parameter starts from. */
constexpr float normalisedDefault (const ParameterDefinition& row)
{
    return static_cast<float> (row.defaultValue) / static_cast<float> (row.maxValue);
}

constexpr float normalisedDefault (Parameter::Index index)
{
    return normalisedDefault (parameterDefinitions[index]);
}
