"""Flat pictures laid over the panel: tape glints, repair tag and help bubbles."""

import math

import numpy as np
from PIL import Image, ImageDraw

import artlib as A
import layout as L

# ---------------------------------------------------------------------------------------------
# Glints on the upper run of the tape. The pattern repeats every PERIOD pixels along the run and
# shifts PERIOD / 48 pixels per frame, so frame 48 shows the same picture as frame 0 and the strip
# loops as the tape position wraps from 1 back to 0.

GLINT_PERIOD = 176.0


def tape_frames():
    ox, oy, w, h = L.TAPE_STRIP
    (ax, ay), (bx, by) = L.UPPER_TAPE
    ax, ay, bx, by = ax - ox, ay - oy, bx - ox, by - oy
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length, (by - ay) / length
    x, y = A.grid(w, h)
    s = (x - ax) * ux + (y - ay) * uy  # distance along the run from its left end
    n = (x - ax) * -uy + (y - ay) * ux  # distance across it
    near = np.abs(n) < L.TAPE_WIDTH / 2

    g = A.rng(606)
    # a handful of streaks per period: position, length, brightness
    streaks = [(g.uniform(0, GLINT_PERIOD), g.uniform(12, 38), g.uniform(0.45, 0.8))
               for _ in range(4)]
    # thin: a bright core a pixel wide on the sheen band of the ribbon, with a faint halo
    across = np.exp(-(((n + 0.6) / 0.7) ** 2)) + 0.25 * np.exp(-(((n + 0.6) / 1.8) ** 2))
    ends = A.smoothstep(0.0, 30.0, s) * A.smoothstep(length, length - 30.0, s)

    rgbs, alphas = [], []
    for k in range(L.TAPE_FRAMES):
        shift = (k % 48) * GLINT_PERIOD / 48.0
        alpha = np.zeros((h, w), np.float32)
        # moving left along the run means decreasing s
        phase = np.mod(s + shift, GLINT_PERIOD)
        for pos, ln, bright in streaks:
            dpos = np.mod(phase - pos + GLINT_PERIOD / 2, GLINT_PERIOD) - GLINT_PERIOD / 2
            profile = np.clip(1 - np.abs(dpos) / (ln / 2), 0, 1) ** 1.5
            alpha = np.maximum(alpha, bright * profile)
        alpha = np.where(near, np.clip(alpha * across, 0, 1) * ends, 0.0).astype(np.float32)
        rgb = np.broadcast_to(np.array([1.0, 0.95, 0.86], np.float32), (h, w, 3))
        rgbs.append(np.array(rgb))
        alphas.append(alpha)
    return np.concatenate(rgbs), np.concatenate(alphas)


# ---------------------------------------------------------------------------------------------
# Masking tape with a service note


REPAIR_NOTE = ["Overhauled 11.03.2019",
               "for M. Ellery - gig unit",
               "new heads, pinch roller, motor belt"]


def repair_tag():
    w, h = L.REPAIR_TAG[2], L.REPAIR_TAG[3]
    g = A.rng(707)
    ss = 4
    x, y = A.grid(w, h, ss)
    # a strip with torn ends, tilted by a degree
    rx, ry = A.rotate_coords(x - w / 2, y - h / 2, -1.2)
    tear = 2.0 * A.upsample(g.random((h // 2 + 2, 1)).astype(np.float32), 1, h * ss)[:, 0]
    edge_noise = 0.6 * A.upsample(g.random((1, w // 3 + 2)).astype(np.float32), w * ss, 1)[0]
    left = -w / 2 + 4 + tear[np.clip(((ry + h / 2) * ss).astype(int), 0, h * ss - 1)]
    top = -h / 2 + 3 + edge_noise[np.clip(((rx + w / 2) * ss).astype(int), 0, w * ss - 1)]
    bottom = h / 2 - 3 - edge_noise[::-1][np.clip(((rx + w / 2) * ss).astype(int), 0, w * ss - 1)]
    inside = (rx > left) & (ry > top) & (ry < bottom)
    alpha = inside.astype(np.float32) * 0.93
    # the right end fades out, as if the tape were rubbed off there
    # (gone by the nameplate's right edge, so no stub of tape hangs over the dark panel)
    ragged = 10.0 * A.fbm(g, w * ss, h * ss, cell=24, octaves=3)
    alpha *= A.smoothstep(w / 2 - 16, w / 2 - 72, rx + ragged)
    paper = 0.04 * A.fbm(g, w * ss, h * ss, cell=12, octaves=4)
    crepe = 0.015 * np.sin(rx * 2.1 + 0.4 * A.fbm(g, w * ss, h * ss, cell=30, octaves=2))
    base = np.array([0.86, 0.80, 0.62], np.float32)
    rgb = base * (1 + paper + crepe)[..., None]
    # grime collected along the edges
    edge = np.minimum(np.minimum(rx - left, ry - top), bottom - ry)
    rgb *= (1 - 0.18 * np.clip(1 - edge / 3.0, 0, 1))[..., None]
    rgb = A.resize(rgb, w, h)
    alpha = A.resize(alpha, w, h)

    ink_img = Image.new("L", (w * ss, h * ss), 0)
    d = ImageDraw.Draw(ink_img)
    for i, line in enumerate(REPAIR_NOTE):
        f = A.font("hand", int(round((12.5 - 0.8 * i) * ss)))
        d.text(((9 + 1.5 * i) * ss, (5 + 15 * i) * ss), line, fill=255, font=f)
    ink_img = ink_img.rotate(-1.5, resample=Image.BICUBIC, center=(w * ss / 2, h * ss / 2))
    ink = A.resize(np.asarray(ink_img, np.float32) / 255.0, w, h)
    ink *= 0.85 + 0.15 * A.fbm(g, w, h, cell=5, octaves=2)
    rgb = A.over(rgb, np.broadcast_to(np.array([0.10, 0.14, 0.42], np.float32), rgb.shape),
                 np.clip(ink, 0, 1))
    return rgb, alpha


# ---------------------------------------------------------------------------------------------
# Help bubbles

# Extent (x0, y0, x1, y1), the points the tails reach for, and the text.
BUBBLES = [
    ((489, 24, 624, 87), [(486.0, 96.0)],
     "Switches the tape\nmotor on and off"),
    ((309, 276, 501, 366), [(466.0, 392.0), (505.5, 391.0), (544.0, 392.0)],
     "Green, white and red buttons\nswitch playback heads 1, 2\nand 3 on and off"),
    ((582, 285, 708, 372), [(590.0, 392.0)],
     "Press in to bring\nthe Tone knob\ninto play"),
    ((78, 306, 243, 417), [(124.0, 430.0), (209.0, 430.0)],
     "Dry input level of the\nleft and the right\nchannel, set separately"),
    ((744, 354, 849, 417), [(757.0, 430.0)],
     "Length of the\ndelay"),
    ((552, 450, 678, 504), [(662.0, 440.0)],
     "Output level of\nthe delay"),
    ((519, 531, 666, 591), [(662.0, 522.0)],
     "Tone of the echo:\nhigher sounds darker"),
    ((717, 540, 873, 615), [(752.0, 528.0)],
     "Motor speed: changes\nthe delay time"),
]


TAIL_GAP = 24.0  # between the bases of a bubble's tails, so that each tail reads on its own


def _tail_polygon(box, targets, index):
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    tx, ty = targets[index]
    count = len(targets)
    if count == 1:
        dx, dy = tx - cx, ty - cy
        dist = math.hypot(dx, dy)
        ux, uy = dx / dist, dy / dist
        # base of the tail on the bubble, a little inside its outline
        bx = min(max(cx + ux * (x1 - x0) * 0.3, x0 + 14), x1 - 14)
        by = min(max(cy + uy * (y1 - y0) * 0.3, y0 + 12), y1 - 12)
        half = 9.0
    else:
        # several tails leave the bubble's lower edge side by side, as near their controls as
        # the bubble allows
        spread = TAIL_GAP * (count - 1) / 2.0
        aim = sum(t[0] for t in targets) / count
        middle = min(max(aim, x0 + 14 + spread), x1 - 14 - spread)
        bx = middle + (index - (count - 1) / 2.0) * TAIL_GAP
        by = y1 - 12
        half = 7.0
    dx, dy = tx - bx, ty - by
    dist = math.hypot(dx, dy)
    px, py = -dy / dist, dx / dist
    return [(bx + px * half, by + py * half), (tx, ty), (bx - px * half, by - py * half)]


def help_overlay():
    w, h = L.PANEL_W, L.PANEL_H
    ss = 3
    shape = Image.new("L", (w * ss, h * ss), 0)
    outline = Image.new("L", (w * ss, h * ss), 0)
    ds, do = ImageDraw.Draw(shape), ImageDraw.Draw(outline)
    lw = int(2.2 * ss)
    for box, targets, _ in BUBBLES:
        x0, y0, x1, y1 = box
        rect = [x0 * ss, y0 * ss, x1 * ss, y1 * ss]
        do.rounded_rectangle(rect, radius=14 * ss, fill=255)
        for i, target in enumerate(targets):
            tail = [(px * ss, py * ss) for px, py in _tail_polygon(box, targets, i)]
            do.polygon(tail, fill=255)
    fill_mask = Image.new("L", (w * ss, h * ss), 0)
    df = ImageDraw.Draw(fill_mask)
    for box, targets, _ in BUBBLES:
        x0, y0, x1, y1 = box
        k = lw
        df.rounded_rectangle([x0 * ss + k, y0 * ss + k, x1 * ss - k, y1 * ss - k],
                             radius=12 * ss, fill=255)
        for i, target in enumerate(targets):
            tail = _tail_polygon(box, targets, i)
            # the tail's fill, inset from its outline
            cx = sum(p[0] for p in tail) / 3
            cy = sum(p[1] for p in tail) / 3
            inset = [((px - cx) * 0.72 + cx, (py - cy) * 0.72 + cy) for px, py in tail]
            inset[1] = ((tail[1][0] - cx) * 0.8 + cx, (tail[1][1] - cy) * 0.8 + cy)
            df.polygon([(px * ss, py * ss) for px, py in inset], fill=255)
    del ds, shape
    body = A.resize(np.asarray(outline, np.float32) / 255.0, w, h)
    inner = A.resize(np.asarray(fill_mask, np.float32) / 255.0, w, h)

    text_items = []
    for box, _, text in BUBBLES:
        x0, y0, x1, y1 = box
        lines = text.split("\n")
        size = 12.5
        lh = size * 1.22
        top = (y0 + y1) / 2.0 - lh * len(lines) / 2.0 + size * 0.85
        for i, line in enumerate(lines):
            text_items.append(((x0 + x1) / 2.0, top + i * lh, line, "sans-italic", size, "ms"))
    text = A.text_mask(w, h, text_items)

    outline_col = np.array([0.93, 0.33, 0.10], np.float32)
    rgb = np.broadcast_to(outline_col, (h, w, 3)).copy()
    rgb = A.over(rgb, np.ones((h, w, 3), np.float32), inner)
    rgb = A.over(rgb, np.broadcast_to(np.array([0.12, 0.12, 0.14], np.float32), (h, w, 3)), text)
    shadow = A.drop_shadow(body, 3.0, 4.0, 3.5, 0.55)
    out_rgb, out_a = A.over(np.zeros((h, w, 3), np.float32), rgb, body, shadow)
    return out_rgb, out_a
