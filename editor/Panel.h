#pragma once

#include <optional>

#include "Parameters.h"

/** Where everything sits on the 879 x 646 panel, in one table: the main window builds its
    children from it, the editor's tests check the window against it, and the artwork generator
    draws the pictures around an exported copy of it (tools/artwork/panel-layout.json), so that
    the background's scales, tape path and lamp hole line up with the children.
*/
namespace Panel
{
constexpr int width = 879;
constexpr int height = 646;

/** The main window's children, in the order in which it creates them, which is also their
    z-order: the first lies at the bottom. */
enum Part : int
{
    repairTag,
    tapeStrip,
    wheelUpper,
    wheelLower,
    redCap,
    led,
    knobInputLeft,
    knobInputRight,
    knobSwell,
    knobRepeat,
    knobTone,
    knobSpeed,
    btnDelayOnOff,
    btnHead1,
    btnHead2,
    btnHead3,
    btnToneDefeat,
    helpOverlay,
    aboutScreen,
    numParts
};

enum class Kind
{
    picture,     // a StaticImage; the window hears its mouse events
    knob,        // an ImgRotaryKnob bound to its parameter
    toggle,      // an ImgToggleButton bound to its parameter
    aboutScreen, // the NuvAboutScreen, which draws its own picture
};

struct Bounds
{
    int x, y, width, height;
};

/** One child of the main window. Its bounds are exactly one frame of its picture. */
struct PartLayout
{
    Part part;
    const char* name;
    Kind kind;
    const char* picture; // file name in resources/; none for the about screen
    int frames;
    Bounds bounds;
    std::optional<Parameter::Index> parameter;
    bool shownAtStart;
};

// clang-format off
inline constexpr PartLayout parts[numParts] = {
    { repairTag,      "repairTag",      Kind::picture,     "repair_tape.png",  1,  { 405, 456, 215,  58 }, std::nullopt,           true  },
    { tapeStrip,      "tapeStrip",      Kind::picture,     "tapemove.png",     49, { 118,  80, 590, 222 }, std::nullopt,           true  },
    { wheelUpper,     "wheelUpper",     Kind::picture,     "wheel.png",        25, { 149,  82,  60,  60 }, std::nullopt,           true  },
    { wheelLower,     "wheelLower",     Kind::picture,     "wheel.png",        25, { 124, 233,  60,  60 }, std::nullopt,           true  },
    { redCap,         "redCap",         Kind::picture,     "redcap.png",       1,  { 118,  80, 110, 222 }, std::nullopt,           true  },
    { led,            "led",            Kind::picture,     "led.png",          2,  { 257, 395,  85,  85 }, std::nullopt,           true  },
    { knobInputLeft,  "knobInputLeft",  Kind::knob,        "knob.png",         97, {  80, 395,  85,  85 }, Parameter::inputLeft,   true  },
    { knobInputRight, "knobInputRight", Kind::knob,        "knob.png",         97, { 169, 395,  85,  85 }, Parameter::inputRight,  true  },
    { knobSwell,      "knobSwell",      Kind::knob,        "knob.png",         97, { 624, 395,  85,  85 }, Parameter::swell,       true  },
    { knobRepeat,     "knobRepeat",     Kind::knob,        "knob.png",         97, { 713, 395,  85,  85 }, Parameter::repeat,      true  },
    { knobTone,       "knobTone",       Kind::knob,        "knob.png",         97, { 624, 484,  85,  85 }, Parameter::tone,        true  },
    { knobSpeed,      "knobSpeed",      Kind::knob,        "knob.png",         97, { 713, 484,  85,  85 }, Parameter::speed,       true  },
    { btnDelayOnOff,  "btnDelayOnOff",  Kind::toggle,      "push.png",         2,  { 460,  73,  48,  48 }, Parameter::delayOn,     true  },
    { btnHead1,       "btnHead1",       Kind::toggle,      "switch.png",       2,  { 443, 374,  41,  56 }, Parameter::head1,       true  },
    { btnHead2,       "btnHead2",       Kind::toggle,      "switch.png",       2,  { 485, 374,  41,  56 }, Parameter::head2,       true  },
    { btnHead3,       "btnHead3",       Kind::toggle,      "switch.png",       2,  { 526, 374,  41,  56 }, Parameter::head3,       true  },
    { btnToneDefeat,  "btnToneDefeat",  Kind::toggle,      "switch.png",       2,  { 567, 374,  41,  56 }, Parameter::toneDefeat,  true  },
    { helpOverlay,    "helpOverlay",    Kind::picture,     "help_overlay.png", 1,  {   0,   0, 879, 646 }, std::nullopt,           false },
    { aboutScreen,    "aboutScreen",    Kind::aboutScreen, nullptr,            0,  {   0,   0, 879, 646 }, std::nullopt,           false },
};
// clang-format on

/** Left clicks here open the about screen: the nameplate lettering of the background. */
inline constexpr Bounds nameplateZone{372, 434, 238, 108};

constexpr int count (Kind kind)
{
    int n = 0;

    for (const auto& p : parts)
        n += p.kind == kind ? 1 : 0;

    return n;
}

/** The place of a part among the parts of its kind, in table order: the third knob is place 2. */
constexpr int placeAmongItsKind (Part part)
{
    int place = 0;

    for (int i = 0; i < part; ++i)
        place += parts[i].kind == parts[part].kind ? 1 : 0;

    return place;
}

constexpr bool partsFollowTheirOrder()
{
    for (int i = 0; i < numParts; ++i)
        if (parts[i].part != i)
            return false;

    return true;
}

static_assert (partsFollowTheirOrder(), "each row of Panel::parts must sit at its own index");
} // namespace Panel
