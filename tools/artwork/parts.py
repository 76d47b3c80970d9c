"""The controls and moving parts: knob, push button, lever switch, lamp, reel, red plate.

The knob, the switches and the lamp are ray-traced; the reel and the red plate are drawn as
height fields seen from above, lit from the upper left like the renders, at several times their
size and then reduced, so that edges are smooth like a photograph's.
"""

import numpy as np
from PIL import Image, ImageDraw

import artlib as A
import layout as L
import pov

SS = 4  # supersampling factor


# ---------------------------------------------------------------------------------------------
# Knob, push button, lever switch and lamp: rendered with POV-Ray (scenes/*.pov).


def _strip(frames):
    return np.concatenate([f[0] for f in frames]), np.concatenate([f[1] for f in frames])


def knob_strip():
    """Black ribbed knob with a red cap and a black pointer line, one frame per pointer angle."""
    return _strip(pov.render_with_shadow("knob.pov", L.KNOB_SIZE, L.KNOB_SIZE,
                                         frames=L.KNOB_FRAMES, strength=0.8))


def switch_strip():
    """Brushed-metal push button in a dark rim: up, then pressed in. Pressed, the bore's wall
    throws a crescent of shade over the sunken cap's upper left, as the key light does in the
    photographs; the area light alone leaves it too soft to read on a small button."""
    (up, up_a), (down, down_a) = pov.render_with_shadow("switch.pov", L.SWITCH_W, L.SWITCH_H,
                                                         frames=2, strength=0.8)
    x, y = A.grid(L.SWITCH_W, L.SWITCH_H, SS, L.SWITCH_CAP_CX, L.SWITCH_CAP_CY)
    cap = A.disc(x, y, 10.4, 0.8)
    lit = A.disc(x - 2.2, y - 2.6, 11.5, 2.2)
    crescent = A.resize(cap * (1 - lit), L.SWITCH_W, L.SWITCH_H)
    down = down * (1 - 0.7 * crescent)[..., None]
    return np.concatenate([up, down]), np.concatenate([up_a, down_a])


def push_strip(panel_crop):
    """The mains lever switch over the panel under it: lever right (off), then left (on)."""
    frames = pov.render_with_shadow("push.pov", L.PUSH_SIZE, L.PUSH_SIZE, frames=2, strength=0.8)
    return np.concatenate([A.over(panel_crop, rgb, a) for rgb, a in frames])


# ---------------------------------------------------------------------------------------------
# Lamp: a red lens in a dark ring; lit it glows over the panel around it.


def lamp_strip(panel_crop):
    """The lamp over the panel under it, dark then lit; lit, it glows on the panel round it."""
    size = L.LAMP_SIZE
    c = size / 2.0
    frames = pov.render_with_shadow("lamp.pov", size, size, frames=2, strength=0.75)
    x, y = A.grid(size, size, 1, c, c)
    d = np.sqrt(x * x + y * y)
    glow = np.exp(-((d / 13.0) ** 2)) * 0.45 + np.exp(-((d / 26.0) ** 2)) * 0.16
    glow *= A.smoothstep(41.0, 30.0, d)  # gone before the frame's edge
    glow_rgb = glow[..., None] * np.array([1.0, 0.16, 0.06], np.float32)
    out = []
    for lit, (rgb, a) in enumerate(frames):
        base = panel_crop + (glow_rgb if lit else 0.0)
        picture = A.over(base, rgb, a)
        if lit:
            # the filament's hot spot shines through the lens
            core = np.exp(-((d / 4.5) ** 2))[..., None] * np.array([0.5, 0.35, 0.2], np.float32)
            picture = picture + (0.4 * glow_rgb + core) * (a > 0.5)[..., None]
        out.append(picture)
    return np.concatenate(out)


# ---------------------------------------------------------------------------------------------
# Reel: dark grey grained disc with a bevelled rim. Only the grain turns; the light stays put.


def reel_texture(generator, n):
    tex = 0.6 * A.fbm(generator, n, n, cell=18, octaves=4)
    tex += 0.9 * A.blur(generator.normal(0, 1, (n, n)).astype(np.float32), 0.8)
    return tex


def _sample(tex, x, y):
    n = tex.shape[0]
    fx = np.clip(x + n / 2.0, 0, n - 1.001)
    fy = np.clip(y + n / 2.0, 0, n - 1.001)
    ix, iy = fx.astype(int), fy.astype(int)
    tx, ty = fx - ix, fy - iy
    return (tex[iy, ix] * (1 - tx) * (1 - ty) + tex[iy, ix + 1] * tx * (1 - ty)
            + tex[iy + 1, ix] * (1 - tx) * ty + tex[iy + 1, ix + 1] * tx * ty)


# Marks that turn with the reel, at irregular angles so that no two frames look alike: three
# countersunk screws, an empty screw hole, a white paint index line and a rubbed patch on the
# bevel. Between them, any part of the rim that shows beside the red plate carries a mark.
REEL_SCREWS = [(10.0, 23.5, 25.0), (128.0, 23.5, 80.0), (247.0, 23.5, 140.0)]
REEL_HOLE = (300.0, 23.5)
REEL_INDEX = 68.0
REEL_WEAR = (178.0, 232.0)


def _polar(rx, ry, degrees, r):
    a = np.deg2rad(degrees)
    return rx - r * np.cos(a), ry - r * np.sin(a)


def wheel_frame(frame, tex, ss=SS):
    size = L.WHEEL_SIZE
    c = size / 2.0
    x, y = A.grid(size, size, ss, c, c)
    d = np.sqrt(x * x + y * y)
    # counter-clockwise on screen (y down) means rotating the texture lookup clockwise
    turn = (15.0 * frame) % 360.0
    rx, ry = A.rotate_coords(x, y, -turn)
    angle = np.rad2deg(np.arctan2(ry, rx)) % 360.0
    grain = _sample(tex, rx * ss, ry * ss)

    r_out = 29.3
    bevel_t = np.clip((r_out - d) / 4.0, 0, 1)
    height = 3.0 * np.sin(0.5 * np.pi * bevel_t)
    height = np.where(d < 21.5, height - 0.6 * np.clip((21.5 - d) / 1.0, 0, 1), height)
    rings = 0.012 * np.sin(d * 5.3)  # turning marks from the lathe, round the axle
    tone = 0.17 + 0.03 * grain + rings
    albedo = np.stack([tone, tone, tone * 1.04], -1)

    # the rubbed patch: bare aluminium shows through the dark finish on the bevel
    a0, a1 = REEL_WEAR
    along = A.smoothstep(a0, a0 + 12, angle) * A.smoothstep(a1, a1 - 18, angle)
    rub = along * A.smoothstep(24.0, 26.5, d) * np.clip(0.55 + 0.6 * grain, 0, 1)
    albedo = albedo * (1 - rub[..., None]) + rub[..., None] * np.array([0.62, 0.61, 0.58])

    # the index line, painted by hand: slightly uneven
    u, v = A.rotate_coords(rx, ry, REEL_INDEX)
    paint = (np.abs(v + 0.08 * (u - 20)) < 1.4) & (u > 15.5) & (u < 28.4)
    white = np.array([0.80, 0.78, 0.70]) * (0.9 + 0.1 * grain[..., None])
    albedo = np.where(paint[..., None], white, albedo)
    spec = np.full(d.shape, 0.22, np.float32)

    hx, hy = _polar(rx, ry, *REEL_HOLE)
    hd = np.sqrt(hx * hx + hy * hy)
    height = np.where(hd < 2.2, height - 1.5 * np.clip((2.2 - hd) / 0.8, 0, 1), height)
    albedo = np.where((hd < 1.9)[..., None], np.array([0.02, 0.02, 0.02]), albedo)

    for deg, r, slot_deg in REEL_SCREWS:
        sx, sy = _polar(rx, ry, deg, r)
        sd = np.sqrt(sx * sx + sy * sy)
        head = sd < 3.1
        slot = head & (np.abs(A.rotate_coords(sx, sy, slot_deg)[1]) < 0.5)
        height = np.where(head, height + 0.9 * np.sqrt(np.clip(1 - (sd / 3.1) ** 2, 0, 1)), height)
        albedo = np.where(head[..., None], np.array([0.66, 0.65, 0.63]), albedo)
        albedo = np.where(slot[..., None], np.array([0.03, 0.03, 0.03]), albedo)
        spec = np.where(head, 0.6, spec)
        height = np.where(slot, height - 0.6, height)

    rgb = A.shade(height * 1.2, albedo.astype(np.float32), ambient=0.55, diffuse=0.6, spec=spec,
                  shininess=16)
    alpha = A.disc(x, y, r_out, soft=0.8)
    return A.resize(rgb, size, size), A.resize(alpha, size, size)


def wheel_strip():
    g = A.rng(303)
    tex = reel_texture(g, L.WHEEL_SIZE * SS + 8)
    frames = [wheel_frame(k, tex) for k in range(L.WHEEL_FRAMES)]
    return np.concatenate([f[0] for f in frames]), np.concatenate([f[1] for f in frames])


# ---------------------------------------------------------------------------------------------
# Red plate of the tension arm: joins the two reel axles.


def redcap():
    w, h = L.RED_CAP[2], L.RED_CAP[3]
    ox, oy = L.RED_CAP[0], L.RED_CAP[1]
    ux, uy = L.UPPER_REEL[0] - ox, L.UPPER_REEL[1] - oy
    lx, ly = L.LOWER_REEL[0] - ox, L.LOWER_REEL[1] - oy
    cx, cy = (ux + lx) / 2.0, (uy + ly) / 2.0
    length = np.hypot(lx - ux, ly - uy)
    tilt = np.rad2deg(np.arctan2(ux - lx, ly - uy))  # degrees from vertical, top to the right
    x, y = A.grid(w, h, SS, cx, cy)
    rx, ry = A.rotate_coords(x, y, tilt)
    hw, hh = 19.5, length / 2.0 + 17.0
    sdf = A.rounded_rect_sdf(rx, ry, hw, hh, 9.0)
    inside = np.clip(-sdf / 3.0, 0, 1)
    height = 4.0 * np.sin(0.5 * np.pi * inside)

    g = A.rng(404)
    n = A.fbm(g, w * SS, h * SS, cell=40, octaves=5)
    albedo = np.stack([0.60 + 0.04 * n, 0.06 + 0.01 * n, 0.05 + 0.01 * n], -1).astype(np.float32)
    # chipped paint along the edges shows grey metal
    chips = (A.fbm(g, w * SS, h * SS, cell=6, octaves=3) > 0.9) & (sdf > -2.5)
    albedo = np.where(chips[..., None], np.array([0.45, 0.43, 0.42], np.float32), albedo)

    for (sx, sy) in ((ux, uy), (lx, ly)):
        dx, dy = x - (sx - cx), y - (sy - cy)
        dd = np.sqrt(dx * dx + dy * dy)
        hole = dd < 5.0
        height = np.where(hole, height - 2.5 * np.clip((5.0 - dd) / 1.2, 0, 1), height)
        head = dd < 3.6
        slot = head & (np.abs(A.rotate_coords(dx, dy, 30.0)[1]) < 0.55)
        height = np.where(head, height + 1.5 * np.sqrt(np.clip(1 - (dd / 3.6) ** 2, 0, 1)),
                          height)
        albedo = np.where(hole[..., None], np.array([0.08, 0.08, 0.08], np.float32), albedo)
        albedo = np.where(head[..., None], np.array([0.55, 0.55, 0.56], np.float32), albedo)
        albedo = np.where(slot[..., None], np.array([0.05, 0.05, 0.05], np.float32), albedo)
        height = np.where(slot, height - 0.8, height)

    # handled for years: fine scratches through the gloss, and a sheen along the plate where the
    # soft box is mirrored in its paint
    img = Image.new("L", (w * SS, h * SS), 0)
    d = ImageDraw.Draw(img)
    for _ in range(40):
        px, py = g.uniform(0, w) * SS, g.uniform(0, h) * SS
        a = g.uniform(0, np.pi)
        ln = g.uniform(3, 14) * SS
        d.line([px, py, px + ln * np.cos(a), py + ln * np.sin(a)], fill=int(g.uniform(40, 120)),
               width=1)
    scratches = (np.asarray(img, np.float32) / 255.0) * inside
    albedo = albedo + scratches[..., None] * np.array([0.35, 0.25, 0.24], np.float32)
    rgb = A.shade(height, albedo, ambient=0.4, diffuse=0.75, spec=0.25, shininess=20)
    sheen = np.exp(-(((rx + 6.0) / 7.0) ** 2)) * (0.7 + 0.3 * np.sin(ry * 0.05))
    rgb = rgb + (0.12 * sheen * inside)[..., None] * np.array([1.0, 0.85, 0.85], np.float32)
    alpha = np.clip(-sdf / 0.8 + 0.5, 0, 1)
    rgb = A.resize(rgb, w, h)
    alpha = A.resize(alpha, w, h)
    return A.with_shadow(rgb, alpha, dx=3.0, dy=4.0, sigma=3.0, strength=0.75)
