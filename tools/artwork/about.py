"""The about picture: the whole unit photographed at an angle on a table (scenes/about.pov)."""

import math
import os
import tempfile

import numpy as np

import artlib as A
import layout as L
import panel
import pov

# Knob pointers as someone left them: frame numbers of the 97-frame strip.
KNOB_FRAMES = [40, 44, 50, 62, 36, 52]
BUTTONS_DOWN = [1, 0, 1, 0]


def _array(values):
    return "array[%d] {%s}" % (len(values), ", ".join("%.3f" % v for v in values))


def layout_include():
    knobs = [L.centre(r) for r in L.KNOBS.values()]
    turns = [L.knob_angle(k / (L.KNOB_FRAMES - 1)) for k in KNOB_FRAMES]
    buttons_x = [r[0] + L.SWITCH_CAP_CX for r in L.HEAD_SWITCHES]
    buttons_z = L.HEAD_SWITCHES[0][1] + L.SWITCH_CAP_CY
    (ux, uy), (lx, ly) = L.UPPER_REEL, L.LOWER_REEL
    tilt = math.degrees(math.atan2(ux - lx, ly - uy))
    tape = panel.tape_polyline()
    lamp = L.centre(L.LAMP)
    lines = [
        "#declare CamX = 300; #declare CamY = 840; #declare CamZ = 1180;",
        "#declare LookX = 452; #declare LookY = -70; #declare LookZ = 318;",
        "#declare CamAngle = 47;",
        "#declare KnobX = %s;" % _array([k[0] for k in knobs]),
        "#declare KnobZ = %s;" % _array([k[1] for k in knobs]),
        "#declare KnobTurn = %s;" % _array(turns),
        "#declare ButtonX = %s; #declare ButtonZ = %.3f;" % (_array(buttons_x), buttons_z),
        "#declare ButtonDown = %s;" % _array(BUTTONS_DOWN),
        "#declare UpperReelX = %.3f; #declare UpperReelZ = %.3f;" % (ux, uy),
        "#declare LowerReelX = %.3f; #declare LowerReelZ = %.3f;" % (lx, ly),
        "#declare ArmX = %.3f; #declare ArmZ = %.3f;" % ((ux + lx) / 2, (uy + ly) / 2),
        "#declare ArmHalf = %.3f; #declare ArmTilt = %.3f;"
        % (math.hypot(ux - lx, uy - ly) / 2 + 17, tilt),
        "#declare TapeX = %s;" % _array([p[0] for p in tape]),
        "#declare TapeZ = %s;" % _array([p[1] for p in tape]),
        "#declare LampX = %.3f; #declare LampZ = %.3f;" % lamp,
    ]
    return "\n".join(lines) + "\n"


def about_picture(repair_tag):
    flat = panel.base_panel(for_photo=True)
    A.paste(flat, *L.REPAIR_TAG[:2], *repair_tag)
    with tempfile.TemporaryDirectory() as tmp:
        picture = os.path.join(tmp, "about_panel.png")
        A.save_rgb(picture, flat)
        (rgb, _), = pov.render("about.pov", L.PANEL_W, L.PANEL_H, alpha=False,
                               includes={"about_layout.inc": layout_include(),
                                         "deck_layout.inc": panel.deck_layout(modelled_tape=True)},
                               library=tmp)
    g = A.rng(808)
    x, y = A.grid(L.PANEL_W, L.PANEL_H)
    r = np.sqrt(((x - 440) / 600) ** 2 + ((y - 330) / 480) ** 2)
    rgb = rgb * (1.0 - 0.35 * np.clip(r - 0.6, 0, 1))[..., None]
    return A.dither(g, rgb, 1.2 / 255)
