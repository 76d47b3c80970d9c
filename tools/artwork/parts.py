"""The controls and moving parts: knob, push button, lever switch, lamp, reel, red plate.

Each is drawn as a height field seen from above, lit from the upper left, rendered at several
times its size and reduced, so that edges are smooth like a photograph's.
"""

import numpy as np

import artlib as A
import layout as L

SS = 4  # supersampling factor


def _polar(w, h, cx, cy, ss=SS):
    x, y = A.grid(w, h, ss, cx, cy)
    return x, y, np.sqrt(x * x + y * y), np.arctan2(x, -y)  # theta clockwise from up


# ---------------------------------------------------------------------------------------------
# Knob: black ribbed skirt, red cap with a black pointer line.


def knob_frame(frame, noise):
    size = L.KNOB_SIZE
    c = size / 2.0
    x, y, d, theta = _polar(size, size, c, c)
    angle = np.deg2rad(L.knob_angle(frame / (L.KNOB_FRAMES - 1)))

    r_skirt, r_cap = 26.0, 16.5
    skirt_t = np.clip((r_skirt - d) / (r_skirt - r_cap), 0.0, 1.0)
    ribs = 0.5 + 0.5 * np.cos(28 * (theta - angle))
    height = 3.0 + 7.0 * np.sqrt(skirt_t) - 0.9 * ribs * (d > r_cap + 1.2) * (d < r_skirt - 0.5)
    height -= 2.0 * np.clip((d - (r_skirt - 1.5)) / 1.5, 0, 1)  # rounded foot

    cap = d < r_cap
    dome = 1.6 * (1 - (d / r_cap) ** 2)
    bevel = 2.2 * np.clip((r_cap - d) / 2.0, 0, 1)
    height = np.where(cap, 9.0 + bevel + dome, height)

    # pointer line from the centre to the rim of the cap
    px, py = np.sin(angle), -np.cos(angle)
    along = x * px + y * py
    across = np.abs(x * py - y * px)
    pointer = (across < 1.15) & (along > 2.5) & (along < r_cap - 1.2)
    height = np.where(pointer, height - 0.5, height)

    skirt_col = np.array([0.045, 0.043, 0.045], np.float32)
    cap_col = np.array([0.66, 0.07, 0.05], np.float32)
    albedo = np.where(cap[..., None], cap_col, skirt_col)
    albedo = np.where(pointer[..., None], np.array([0.02, 0.02, 0.02], np.float32), albedo)
    albedo = albedo * (1.0 + 0.08 * noise[..., None])
    spec = np.where(cap, 0.22, 0.30).astype(np.float32)
    rgb = A.shade(height * 1.4, albedo, ambient=0.35, diffuse=0.8, spec=spec, shininess=18)
    alpha = A.disc(x, y, r_skirt, soft=0.8)

    rgb = A.resize(rgb, size, size)
    alpha = A.resize(alpha, size, size)
    return A.with_shadow(rgb, alpha, dx=2.5, dy=3.5, sigma=2.8, strength=0.75)


def knob_strip():
    g = A.rng(101)
    noise = A.fbm(g, L.KNOB_SIZE * SS, L.KNOB_SIZE * SS, cell=20, octaves=4)
    frames = [knob_frame(k, noise) for k in range(L.KNOB_FRAMES)]
    return np.concatenate([f[0] for f in frames]), np.concatenate([f[1] for f in frames])


# ---------------------------------------------------------------------------------------------
# Head and tone-defeat push button: brushed metal cap in a dark rim.


def switch_frame(pressed, brushed):
    w, h = L.SWITCH_W, L.SWITCH_H
    x, y, d, theta = _polar(w, h, L.SWITCH_CAP_CX, L.SWITCH_CAP_CY)
    r_rim, r_cap = 15.5, 11.0
    rim_t = np.clip((r_rim - d) / (r_rim - r_cap), 0, 1)
    cap_h = 3.0 if pressed else 6.5
    height = 4.0 * np.sqrt(rim_t)
    cap = d < r_cap
    height = np.where(cap, cap_h + 0.8 * np.clip((r_cap - d) / 1.5, 0, 1), height)

    rim_col = np.array([0.06, 0.06, 0.065] if not pressed else [0.035, 0.035, 0.04], np.float32)
    metal = 0.55 + 0.12 * brushed
    # a brushed cap catches the light in a cross-shaped sheen
    sheen = 0.12 * np.cos(2 * (theta + 0.7))
    cap_col = np.stack([metal + sheen, metal + sheen, metal * 1.03 + sheen], axis=-1)
    if pressed:
        cap_col = cap_col * 0.85
    albedo = np.where(cap[..., None], cap_col, rim_col)
    rgb = A.shade(height, albedo, ambient=0.35, diffuse=0.75, spec=np.where(cap, 0.25, 0.2),
                  shininess=14)
    alpha = A.disc(x, y, r_rim, soft=0.8)
    rgb = A.resize(rgb, w, h)
    alpha = A.resize(alpha, w, h)
    if pressed:
        return A.with_shadow(rgb, alpha, dx=1.0, dy=1.5, sigma=1.4, strength=0.7)
    return A.with_shadow(rgb, alpha, dx=2.5, dy=3.5, sigma=2.2, strength=0.75)


def switch_strip():
    g = A.rng(202)
    w, h = L.SWITCH_W * SS, L.SWITCH_H * SS
    x, y = A.grid(L.SWITCH_W, L.SWITCH_H, SS, L.SWITCH_CAP_CX, L.SWITCH_CAP_CY)
    rings = A.upsample(g.random((1, 400)).astype(np.float32), 400 * 4, 1)[0]
    d = np.sqrt(x * x + y * y)
    brushed = rings[np.clip((d * 60).astype(int), 0, rings.size - 1)] - 0.5
    brushed = brushed + 0.3 * A.fbm(g, w, h, cell=6, octaves=2)
    frames = [switch_frame(p, brushed) for p in (False, True)]
    return np.concatenate([f[0] for f in frames]), np.concatenate([f[1] for f in frames])


# ---------------------------------------------------------------------------------------------
# Mains lever switch (opaque: drawn onto the panel crop under it).


def push_frame(panel_crop, on):
    size = L.PUSH_SIZE
    c = size / 2.0
    x, y, d, theta = _polar(size, size, c, c)
    r_bezel, r_hole = 17.0, 11.0
    bezel_t = np.clip((r_bezel - d) / (r_bezel - r_hole), 0, 1)
    height = np.where(d < r_bezel, 2.0 + 3.0 * np.clip(np.sin(np.pi * bezel_t), 0, 1) ** 0.7, 0.0)
    height = np.where(d < r_hole, 0.5, height)
    chrome = 0.55 + 0.35 * np.cos(2.0 * theta + 0.6)
    albedo = np.where((d < r_bezel)[..., None],
                      np.stack([chrome, chrome, chrome * 1.02], -1).astype(np.float32),
                      np.zeros((size * SS, size * SS, 3), np.float32))
    albedo = np.where((d < r_hole)[..., None], np.array([0.02, 0.02, 0.02], np.float32), albedo)

    # the lever: a tapered black bat leaning to the right (off) or left (on)
    direction = -1.0 if on else 1.0
    along = x * direction
    t = np.clip(along / 15.0, 0, 1)
    half_w = 2.6 + 1.6 * t
    lever = (along > -2.0) & (along < 15.5) & (np.abs(y) < half_w)
    tip = (np.abs(along - 15.5) < half_w) & ((along - 15.5) ** 2 + y**2 < half_w**2)
    lever = lever | tip
    lever_h = 6.0 + 10.0 * t - 2.5 * (y / np.maximum(half_w, 1e-3)) ** 2
    height = np.where(lever, lever_h, height)
    albedo = np.where(lever[..., None], np.array([0.035, 0.035, 0.038], np.float32), albedo)

    boss = d < 4.5
    height = np.where(boss & ~lever, 5.0 + 1.5 * (1 - (d / 4.5) ** 2), height)
    albedo = np.where((boss & ~lever)[..., None], np.array([0.5, 0.5, 0.52], np.float32), albedo)

    spec = np.where(lever, 0.5, np.where(d < r_bezel, 0.9, 0.0)).astype(np.float32)
    lit = A.shade(height * 1.3, albedo, ambient=0.3, diffuse=0.8, spec=spec, shininess=30)
    cover = A.disc(x, y, r_bezel, soft=0.8)
    cover = np.maximum(cover, lever.astype(np.float32))

    # the lever's shadow falls down and to the right of it on the bezel and panel
    shadow_src = A.resize(lever.astype(np.float32), size, size)
    lit = A.resize(lit, size, size)
    cover = A.resize(cover, size, size)
    bezel_shadow = A.drop_shadow(A.resize(A.disc(x, y, r_bezel, 0.8), size, size), 1.5, 2.0, 1.5,
                                 0.7)
    base = panel_crop * (1 - bezel_shadow[..., None])
    out = A.over(base, lit, cover)
    lever_shadow = A.drop_shadow(shadow_src, 4.0, 5.0, 2.0, 0.65)
    lever_mask = A.resize(lever.astype(np.float32), size, size)
    out = out * (1 - (lever_shadow * (1 - lever_mask))[..., None])
    return out


# ---------------------------------------------------------------------------------------------
# Lamp: a red lens in a dark ring; lit it glows over the panel around it.


def lamp_frame(panel_crop, lit):
    size = L.LAMP_SIZE
    c = size / 2.0
    x, y, d, theta = _polar(size, size, c, c)
    r_ring, r_lens = 13.0, 8.5
    ring_t = np.clip((r_ring - d) / (r_ring - r_lens), 0, 1)
    height = np.where(d < r_ring, 2.0 + 2.5 * np.clip(np.sin(np.pi * ring_t), 0, 1) ** 0.8, 0.0)
    lens = d < r_lens
    height = np.where(lens, 3.5 + 3.0 * np.sqrt(np.clip(1 - (d / r_lens) ** 2, 0, 1)), height)
    ring_col = np.array([0.07, 0.07, 0.075], np.float32)
    lens_col = np.array([0.95, 0.12, 0.06] if lit else [0.28, 0.04, 0.035], np.float32)
    albedo = np.where(lens[..., None], lens_col, ring_col)
    spec = np.where(lens, 0.7, 0.35).astype(np.float32)
    shaded = A.shade(height, albedo, ambient=0.45 if not lit else 0.9, diffuse=0.6, spec=spec,
                     shininess=40)
    if lit:
        core = np.clip(1 - d / r_lens, 0, 1) ** 0.6
        shaded = shaded + lens[..., None] * core[..., None] * np.array([0.6, 0.35, 0.2],
                                                                        np.float32)
    cover = A.disc(x, y, r_ring, 0.8)
    shaded = A.resize(shaded, size, size)
    cover = A.resize(cover, size, size)
    dx, dy = A.grid(size, size, 1, c, c)
    dd = np.sqrt(dx * dx + dy * dy)
    ring_shadow = A.drop_shadow(cover, 1.5, 2.0, 1.8, 0.7)
    base = panel_crop * (1 - ring_shadow[..., None])
    out = A.over(base, shaded, cover)
    if lit:
        glow = np.exp(-((dd / 14.0) ** 2)) * 0.55 + np.exp(-((dd / 30.0) ** 2)) * 0.18
        glow *= A.smoothstep(42.0, 34.0, dd)  # vanish before the frame's edge
        out = out + glow[..., None] * np.array([1.0, 0.18, 0.08], np.float32)
    return out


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


def wheel_frame(frame, tex, ss=SS):
    size = L.WHEEL_SIZE
    c = size / 2.0
    x, y = A.grid(size, size, ss, c, c)
    d = np.sqrt(x * x + y * y)
    # counter-clockwise on screen (y down) means rotating the texture lookup clockwise
    turn = (15.0 * frame) % 360.0
    rx, ry = A.rotate_coords(x, y, -turn)
    grain = _sample(tex, rx * ss, ry * ss)

    r_out = 29.3
    bevel_t = np.clip((r_out - d) / 4.0, 0, 1)
    height = 5.0 * np.sin(0.5 * np.pi * bevel_t)
    height = np.where(d < 21.5, height - 0.6 * np.clip((21.5 - d) / 1.0, 0, 1), height)
    tone = 0.20 + 0.035 * grain
    # radial notches on the rim so that its turning can be seen beside the red plate
    notch = (np.cos(12 * np.arctan2(ry, rx)) > 0.93) & (d > 23.5) & (d < 27.5)
    tone = np.where(notch, tone * 0.45, tone)
    albedo = np.stack([tone, tone, tone * 1.04], -1).astype(np.float32)
    rgb = A.shade(height * 1.2, albedo, ambient=0.45, diffuse=0.8, spec=0.25, shininess=16)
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
    rx, ry = A.rotate_coords(x, y, -tilt)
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

    rgb = A.shade(height, albedo, ambient=0.4, diffuse=0.75, spec=0.25, shininess=20)
    alpha = np.clip(-sdf / 0.8 + 0.5, 0, 1)
    rgb = A.resize(rgb, w, h)
    alpha = A.resize(alpha, w, h)
    return A.with_shadow(rgb, alpha, dx=3.0, dy=4.0, sigma=3.0, strength=0.75)
