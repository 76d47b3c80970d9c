#!/usr/bin/python3
"""Generates the editor's eleven pictures into resources/ (or another folder).

    tools/artwork/generate.py [--out DIR] [--preview FILE]

--preview also writes the panel as the editor shows it: background with every child drawn at its
place (knobs at mid-travel, one head switch pressed, lamp lit), for checking the alignment.
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import about  # noqa: E402
import artlib as A  # noqa: E402
import layout as L  # noqa: E402
import panel  # noqa: E402
import parts  # noqa: E402
import sheets  # noqa: E402


def frame(strip, count, k):
    h = strip.shape[0] // count
    return strip[k * h : (k + 1) * h]


def crop(rgb, rect):
    x, y, w, h = rect
    return rgb[y : y + h, x : x + w].copy()


def dress(background, pictures, knob_frame=48, lamp_lit=True, heads_on=(1,), tag=True):
    """The panel as the editor draws it, for previews and the about picture."""
    rgb = background.copy()
    if tag:
        A.paste(rgb, *L.REPAIR_TAG[:2], *pictures["repair_tape"])
    tape_rgb, tape_a = pictures["tapemove"]
    A.paste(rgb, *L.TAPE_STRIP[:2], frame(tape_rgb, 49, 0), frame(tape_a, 49, 0))
    wrgb, wa = pictures["wheel"]
    for rect in (L.WHEEL_UPPER, L.WHEEL_LOWER):
        A.paste(rgb, *rect[:2], frame(wrgb, 25, 0), frame(wa, 25, 0))
    A.paste(rgb, *L.RED_CAP[:2], *pictures["redcap"])
    led = frame(pictures["led"], 2, 1 if lamp_lit else 0)
    rgb[L.LAMP[1] : L.LAMP[1] + 85, L.LAMP[0] : L.LAMP[0] + 85] = led
    krgb, ka = pictures["knob"]
    for i, rect in enumerate(L.KNOBS.values()):
        k = knob_frame if isinstance(knob_frame, int) else knob_frame[i]
        A.paste(rgb, *rect[:2], frame(krgb, 97, k), frame(ka, 97, k))
    push = frame(pictures["push"], 2, 1)
    x, y, w, h = L.MAINS_SWITCH
    rgb[y : y + h, x : x + w] = push
    srgb, sa = pictures["switch"]
    for i, rect in enumerate(L.HEAD_SWITCHES):
        k = 1 if i in heads_on else 0
        A.paste(rgb, *rect[:2], frame(srgb, 2, k), frame(sa, 2, k))
    return rgb


def build():
    pictures = {}
    print("background ...", flush=True)
    base = panel.base_panel()

    print("controls ...", flush=True)
    pictures["knob"] = parts.knob_strip()
    pictures["switch"] = parts.switch_strip()
    pictures["wheel"] = parts.wheel_strip()
    pictures["redcap"] = parts.redcap()
    pictures["push"] = parts.push_strip(crop(base, L.MAINS_SWITCH))
    pictures["led"] = parts.lamp_strip(crop(base, L.LAMP))

    print("sheets ...", flush=True)
    pictures["tapemove"] = sheets.tape_frames()
    pictures["repair_tape"] = sheets.repair_tag()
    pictures["help_overlay"] = sheets.help_overlay()

    # the background repeats what sits under the widgets in their resting state
    background = base.copy()
    x, y, w, h = L.MAINS_SWITCH
    background[y : y + h, x : x + w] = frame(pictures["push"], 2, 0)
    x, y, w, h = L.LAMP
    background[y : y + h, x : x + w] = frame(pictures["led"], 2, 0)
    wrgb, wa = pictures["wheel"]
    for rect in (L.WHEEL_UPPER, L.WHEEL_LOWER):
        A.paste(background, *rect[:2], frame(wrgb, 25, 0), frame(wa, 25, 0))
    A.paste(background, *L.RED_CAP[:2], *pictures["redcap"])
    background = A.dither(A.rng(1), background)
    pictures["background"] = background

    print("about ...", flush=True)
    pictures["About_bkg"] = about.about_picture(pictures["repair_tape"])
    return pictures


RGB_ONLY = {"push", "led", "About_bkg"}


def save(pictures, out):
    os.makedirs(out, exist_ok=True)
    for name, pic in pictures.items():
        path = os.path.join(out, name + ".png")
        if name in RGB_ONLY:
            A.save_rgb(path, pic)
        elif name == "background":
            A.save_rgba(path, pic, np.ones(pic.shape[:2], np.float32))
        else:
            A.save_rgba(path, *pic)
        print("wrote", path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "resources"))
    parser.add_argument("--preview", help="also write the dressed panel to this PNG file")
    args = parser.parse_args()
    pictures = build()
    save(pictures, os.path.normpath(args.out))
    if args.preview:
        A.save_rgb(args.preview, dress(pictures["background"], pictures))
        print("wrote", args.preview)


if __name__ == "__main__":
    main()
