#!/usr/bin/python3
"""Draws the application icon: two tape reels on a rounded tile, joined by tape that runs over a
head block, with a red lamp. Each size is drawn on its own at eight times its size and scaled
down, and the small sizes leave out the details that would only turn into mud.

Usage: tools/make_app_icon.py [output folder]   (default: resources/icon)
Writes icon-16.png, icon-32.png, icon-48.png and icon-256.png.
"""

import math
import os
import sys

from PIL import Image, ImageDraw

SIZES = (16, 32, 48, 256)
OVERSAMPLE = 8

TILE_TOP = (66, 52, 44)
TILE_BOTTOM = (34, 26, 22)
TILE_EDGE = (150, 120, 88)
REEL_METAL = (204, 208, 212)
REEL_SHADE = (120, 124, 130)
TAPE = (92, 58, 34)
HEAD = (180, 150, 96)
LAMP = (232, 36, 28)


def vertical_gradient(size, top, bottom):
    gradient = Image.new("RGBA", (1, size))
    for y in range(size):
        t = y / max(1, size - 1)
        gradient.putpixel((0, y), tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
    return gradient.resize((size, size))


def circle(draw, centre, radius, **style):
    x, y = centre
    draw.ellipse((x - radius, y - radius, x + radius, y + radius), **style)


def draw_reel(draw, centre, radius, detailed):
    circle(draw, centre, radius, fill=REEL_SHADE)
    circle(draw, centre, radius * 0.92, fill=REEL_METAL)
    circle(draw, centre, radius * 0.62, fill=TAPE)
    if detailed:
        # three windows in the flange show the wound tape behind it
        for k in range(3):
            angle = math.radians(90 + 120 * k)
            cx = centre[0] + math.cos(angle) * radius * 0.55
            cy = centre[1] - math.sin(angle) * radius * 0.55
            circle(draw, (cx, cy), radius * 0.22, fill=TAPE)
    circle(draw, centre, radius * 0.22, fill=REEL_METAL)
    circle(draw, centre, radius * 0.09, fill=REEL_SHADE)


def draw_icon(size):
    scale = size * OVERSAMPLE
    image = Image.new("RGBA", (scale, scale), (0, 0, 0, 0))
    detailed = size >= 48

    margin = scale * (0.03 if size >= 32 else 0.0)
    corner = scale * 0.18
    mask = Image.new("L", (scale, scale), 0)
    ImageDraw.Draw(mask).rounded_rectangle((margin, margin, scale - margin, scale - margin),
                                           radius=corner, fill=255)
    image.paste(vertical_gradient(scale, TILE_TOP, TILE_BOTTOM), (0, 0), mask)

    draw = ImageDraw.Draw(image)
    if size >= 32:
        draw.rounded_rectangle((margin, margin, scale - margin, scale - margin), radius=corner,
                               outline=TILE_EDGE, width=max(OVERSAMPLE, int(scale * 0.02)))

    reel_radius = scale * 0.21
    left = (scale * 0.29, scale * 0.38)
    right = (scale * 0.71, scale * 0.38)
    head_top = scale * 0.74
    tape_width = max(OVERSAMPLE, int(scale * 0.035))

    # the tape leaves the bottom of each reel and runs down and across the head block
    draw.line([(left[0] - reel_radius * 0.55, left[1] + reel_radius * 0.5),
               (scale * 0.2, head_top), (scale * 0.8, head_top),
               (right[0] + reel_radius * 0.55, right[1] + reel_radius * 0.5)],
              fill=TAPE, width=tape_width, joint="curve")

    draw_reel(draw, left, reel_radius, detailed)
    draw_reel(draw, right, reel_radius, detailed)

    head_width = scale * (0.2 if detailed else 0.26)
    draw.rounded_rectangle((scale / 2 - head_width / 2, head_top - scale * 0.02,
                            scale / 2 + head_width / 2, head_top + scale * 0.11),
                           radius=scale * 0.02, fill=HEAD)

    if size >= 32:
        circle(draw, (scale * 0.84, scale * 0.86), scale * 0.045, fill=LAMP)

    return image.resize((size, size), Image.LANCZOS)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icon")
    os.makedirs(out_dir, exist_ok=True)
    for size in SIZES:
        draw_icon(size).save(os.path.join(out_dir, f"icon-{size}.png"), optimize=True)


if __name__ == "__main__":
    main()
