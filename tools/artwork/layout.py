"""Where things sit on the 879 x 646 panel.

The pictures must line up with the editor's children: the background's tape path lies under the
tape strip, its tension arm under the red plate, its scales around the knobs and switches and its
lamp hole under the lamp. The children's places, sizes and frame counts come from the editor's own
table (editor/Panel.h) through its exported copy, panel-layout.json, which the editor's tests keep
in step with the table.
"""

import json
import math
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "panel-layout.json")) as f:
    _TABLE = json.load(f)

_PARTS = {part["name"]: part for part in _TABLE["parts"]}


def _bounds(name):
    """Child bounds (x, y, w, h) as the main window places them."""
    p = _PARTS[name]
    return (p["x"], p["y"], p["width"], p["height"])


PANEL_W, PANEL_H = _TABLE["panel"]["width"], _TABLE["panel"]["height"]

REPAIR_TAG = _bounds("repairTag")
TAPE_STRIP = _bounds("tapeStrip")
WHEEL_UPPER = _bounds("wheelUpper")
WHEEL_LOWER = _bounds("wheelLower")
RED_CAP = _bounds("redCap")
LAMP = _bounds("led")
KNOBS = {
    "input_left": _bounds("knobInputLeft"),
    "input_right": _bounds("knobInputRight"),
    "swell": _bounds("knobSwell"),
    "repeat": _bounds("knobRepeat"),
    "tone": _bounds("knobTone"),
    "speed": _bounds("knobSpeed"),
}
MAINS_SWITCH = _bounds("btnDelayOnOff")
HEAD_SWITCHES = [_bounds(n) for n in ("btnHead1", "btnHead2", "btnHead3", "btnToneDefeat")]
_ZONE = _TABLE["nameplateZone"]
# x0, y0, x1, y1, inclusive: the click zone of the about box
NAMEPLATE_ZONE = (_ZONE["x"], _ZONE["y"],
                  _ZONE["x"] + _ZONE["width"] - 1, _ZONE["y"] + _ZONE["height"] - 1)
ABOUT_TEXT_BOX = (220, 215, 439, 215)

# Frame sizes and counts of the strips.
KNOB_FRAMES, KNOB_SIZE = _PARTS["knobInputLeft"]["frames"], KNOBS["input_left"][2]
WHEEL_FRAMES, WHEEL_SIZE = _PARTS["wheelUpper"]["frames"], WHEEL_UPPER[2]
TAPE_FRAMES = _PARTS["tapeStrip"]["frames"]
SWITCH_W, SWITCH_H = HEAD_SWITCHES[0][2], HEAD_SWITCHES[0][3]
PUSH_SIZE = MAINS_SWITCH[2]
LAMP_SIZE = LAMP[2]

# The knob turns over 270 degrees, measured clockwise from straight up.
KNOB_START_DEG = -135.0
KNOB_SWEEP_DEG = 270.0


def centre(rect):
    x, y, w, h = rect
    return x + w / 2.0, y + h / 2.0


def knob_angle(fraction):
    return KNOB_START_DEG + KNOB_SWEEP_DEG * fraction


# Centre of the push button inside its 41 x 56 frame: the marker strip sits above it.
SWITCH_CAP_CX, SWITCH_CAP_CY = 20.5, 31.0

# ---------------------------------------------------------------------------------------------
# Tape path. The loop runs round the two reels of the tension arm, down the long upper run to the
# capstan at the right and back along the lower run past the guides and the heads.

UPPER_REEL = centre(WHEEL_UPPER)  # (179, 112)
LOWER_REEL = centre(WHEEL_LOWER)  # (154, 263)
REEL_TAPE_RADIUS = 30.5
CAPSTAN = (668.0, 268.0)
CAPSTAN_RADIUS = 6.0
PINCH_ROLLER = (688.5, 266.0)
PINCH_ROLLER_RADIUS = 14.5
TAPE_WIDTH = 6.0  # the ribbon as the camera sees it: a quarter-inch tape on edge, seen at a slant


def outer_tangent(a, ra, b, rb, side):
    """Tangent points of the outer common tangent of two circles; side +1/-1 picks which one."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    d = math.hypot(dx, dy)
    ux, uy = dx / d, dy / d
    c = (ra - rb) / d
    s = math.sqrt(max(0.0, 1 - c * c))
    # normal n with n . u = c
    nx = c * ux - side * s * uy
    ny = c * uy + side * s * ux
    return (a[0] + ra * nx, a[1] + ra * ny), (b[0] + rb * nx, b[1] + rb * ny)


UPPER_RUN = outer_tangent(UPPER_REEL, REEL_TAPE_RADIUS, CAPSTAN, CAPSTAN_RADIUS + 1.0, -1)
LOWER_RUN = outer_tangent(CAPSTAN, CAPSTAN_RADIUS + 1.0, LOWER_REEL, REEL_TAPE_RADIUS, -1)
LEFT_RUN = outer_tangent(LOWER_REEL, REEL_TAPE_RADIUS, UPPER_REEL, REEL_TAPE_RADIUS, -1)

# The middle of the ribbon, half a tape's width out from the surfaces it runs on.
TAPE_REEL_RADIUS = 29.0 + TAPE_WIDTH / 2  # on the reel's drawn edge
TAPE_CAPSTAN_RADIUS = CAPSTAN_RADIUS + 1.0 + TAPE_WIDTH / 2
UPPER_TAPE = outer_tangent(UPPER_REEL, TAPE_REEL_RADIUS, CAPSTAN, TAPE_CAPSTAN_RADIUS, -1)
LOWER_TAPE = outer_tangent(CAPSTAN, TAPE_CAPSTAN_RADIUS, LOWER_REEL, TAPE_REEL_RADIUS, -1)
LEFT_TAPE = outer_tangent(LOWER_REEL, TAPE_REEL_RADIUS, UPPER_REEL, TAPE_REEL_RADIUS, -1)

# How far up the picture the deck's camera draws a part's top, per pixel of its height.
DECK_SLANT = 0.6

# Heads and guides along the lower run (x positions); their faces touch the tape from inside.
GUIDE_XS = [232.0, 612.0]
HEAD_XS = [300.0, 358.0, 430.0, 486.0, 542.0]  # erase, record, three playback heads
