"""The front panel: case, panel texture, tape path, heads, printing and wear."""

import math

import numpy as np
from PIL import Image, ImageDraw

import artlib as A
import layout as L
import pov

W, H = L.PANEL_W, L.PANEL_H
PANEL_RECT = (22, 18, 857, 628)
INK = np.array([0.86, 0.85, 0.80], np.float32)
GREEN = np.array([0.16, 0.58, 0.33], np.float32)
RED_INK = np.array([0.80, 0.12, 0.08], np.float32)
JACK_XS = [100.0, 167.0, 234.0]
JACK_Y = 553.0
FUSE = (552.0, 97.0)
FRAME_RECT = (40, 340, 839, 608)


def object_patch(w, h, fn, ss=4):
    """Renders a small lit object: fn(x, y) gives height, albedo, alpha and specular strength in
    the patch's own pixel coordinates (supersampled grid)."""
    x, y = A.grid(w, h, ss)
    height, albedo, alpha, spec, shininess = fn(x, y)
    rgb = A.shade(height, albedo, spec=spec, shininess=shininess, ambient=0.32, diffuse=0.8)
    return A.resize(rgb, w, h), A.resize(alpha, w, h)


def place(rgb, x, y, patch, shadow=(2.5, 3.5, 2.5, 0.7)):
    prgb, pa = patch
    if shadow:
        dx, dy, sigma, strength = shadow
        pad = int(sigma * 3 + max(abs(dx), abs(dy)) + 2)
        big = np.zeros((pa.shape[0] + 2 * pad, pa.shape[1] + 2 * pad), np.float32)
        big[pad:-pad, pad:-pad] = pa
        sh = A.drop_shadow(big, dx, dy, sigma, strength)
        A.paste(rgb, x - pad, y - pad, np.zeros(big.shape + (3,), np.float32), sh)
    A.paste(rgb, x, y, prgb, pa)


# ---------------------------------------------------------------------------------------------
# Case and panel surfaces


def case_and_panel(g):
    x, y = A.grid(W, H)
    x0, y0, x1, y1 = PANEL_RECT
    hw, hh = (x1 - x0) / 2.0, (y1 - y0) / 2.0
    sdf = A.rounded_rect_sdf(x - (x0 + hw), y - (y0 + hh), hw, hh, 10.0)
    inside = np.clip(-sdf / 1.0 + 0.5, 0, 1)

    # tolex of the case: a coarse pebbled grain
    pebble = A.blur(g.normal(0, 1, (H, W)).astype(np.float32), 1.2)
    case_h = 6.0 + 1.6 * pebble + 0.8 * A.fbm(g, W, H, cell=30, octaves=3)
    # the rim rises a little where it meets the panel
    case_h += 2.0 * np.clip(1 - np.abs(sdf - 6) / 6.0, 0, 1)
    # fine hammered texture of the panel
    fine = A.blur(g.normal(0, 1, (H, W)).astype(np.float32), 0.7)
    panel_h = 0.14 * fine + 0.3 * A.fbm(g, W, H, cell=24, octaves=3)
    height = np.where(inside > 0.5, panel_h, case_h)
    height = A.blur(height, 0.6)

    blotch = A.fbm(g, W, H, cell=160, octaves=4)
    case_col = np.stack([0.075 + 0.006 * blotch] * 3, -1) * np.array([1.0, 0.98, 0.97])
    panel_col = np.stack([0.105 + 0.01 * blotch] * 3, -1) * np.array([0.97, 0.98, 1.02])
    albedo = np.where(inside[..., None] > 0.5, panel_col, case_col).astype(np.float32)
    spec = np.where(inside > 0.5, 0.05, 0.08).astype(np.float32)
    rgb = A.shade(height, albedo, ambient=0.55, diffuse=0.55, spec=spec, shininess=10)

    # the case rim shades the panel's upper and left edges
    edge_shadow = np.clip(1 - (-sdf) / 9.0, 0, 1) * inside
    rgb *= 1 - 0.45 * A.blur(edge_shadow, 2.0)[..., None]
    return rgb


# ---------------------------------------------------------------------------------------------
# Printing


def small_print():
    """The smallest lettering, set in a wide bold face and spaced out, so that it still reads when
    the editor is shown at 70 %."""
    items = []
    heads_cx = (L.HEAD_SWITCHES[0][0] + L.HEAD_SWITCHES[2][0] + L.HEAD_SWITCHES[2][2]) / 2.0
    items += _spaced(heads_cx, 364, "PLAYBACK HEADS", "sans-bold", 10.5, 0.9)
    tdx = L.HEAD_SWITCHES[3][0] + L.HEAD_SWITCHES[3][2] / 2.0
    items += _spaced(tdx, 353, "TONE", "sans-bold", 9.5, 0.6)
    items += _spaced(tdx, 365, "DEFEAT", "sans-bold", 9.5, 0.4)
    for i, text in enumerate(("IN L", "IN R", "OUT")):
        items += _spaced(JACK_XS[i], JACK_Y - 18, text, "sans-bold", 10.5, 0.9)
    return A.text_mask(W, H, items)


def _spaced(cx, baseline, text, font_name, size, tracking):
    """Text items for one line centred on cx, its letters tracking pixels further apart."""
    f = A.font(font_name, int(size * 16))
    widths = [f.getlength(ch) / 16.0 for ch in text]
    total = sum(widths) + tracking * (len(text) - 1)
    x = cx - total / 2.0
    items = []
    for ch, w in zip(text, widths):
        if ch != " ":
            items.append((x, baseline, ch, font_name, size, "ls"))
        x += w + tracking
    return items


def print_layer():
    """Returns (white ink, green ink, red ink) masks."""
    items = []
    # mains ratings, top left
    items += [(44, 34, "AC 230V ~ 50Hz   14W", "narrow", 11, "ls"),
              (44, 48, "DISCONNECT MAINS BEFORE SERVICING", "narrow", 8.5, "ls")]
    items += [(FUSE[0], FUSE[1] + 22, "FUSE T315mA", "narrow", 8, "mt")]
    mx, my = L.centre(L.MAINS_SWITCH)
    items += [(mx - 28, my + 4, "ON", "narrow-bold", 10, "rs"),
              (mx + 28, my + 4, "OFF", "narrow-bold", 10, "ls"),
              (mx, L.MAINS_SWITCH[1] - 7, "POWER", "narrow-bold", 9.5, "ms")]
    # logo, top right
    items += [(826, 50, "Quorvel", "sans-bold-italic", 30, "rs"),
              (826, 64, "TAPE ECHO", "narrow-bold", 10, "rs")]
    # control labels
    for name, text in (("input_left", "INPUT  L"), ("input_right", "INPUT  R"),
                       ("swell", "SWELL"), ("repeat", "REPEAT")):
        cx, cy = L.centre(L.KNOBS[name])
        items.append((cx, cy - 47, text, "narrow-bold", 10.5, "ms"))
    for name, text in (("tone", "TONE"), ("speed", "SPEED")):
        cx, cy = L.centre(L.KNOBS[name])
        items.append((cx, cy + 54, text, "narrow-bold", 10.5, "ms"))
    lx, ly = L.centre(L.LAMP)
    items.append((lx, ly - 47, "ECHO", "narrow-bold", 10.5, "ms"))
    items.append((lx, ly + 25, "ON", "narrow", 8, "mt"))
    # knob scales: numbers 1..7 round the swell, repeat and tone knobs
    for name in ("swell", "repeat", "tone"):
        cx, cy = L.centre(L.KNOBS[name])
        for i in range(7):
            a = math.radians(L.knob_angle(i / 6.0))
            r = 37.0
            items.append((cx + r * math.sin(a), cy - r * math.cos(a) + 3.2, str(i + 1), "narrow",
                          9, "ms"))
    white = np.maximum(A.text_mask(W, H, items), small_print())

    def shapes(d, ss):
        def s(v):
            return v * ss

        # dot scales round the input knobs
        for name in ("input_left", "input_right"):
            cx, cy = L.centre(L.KNOBS[name])
            for i in range(11):
                a = math.radians(L.knob_angle(i / 10.0))
                r = 36.5
                px, py = cx + r * math.sin(a), cy - r * math.cos(a)
                rad = 1.9 if i in (0, 10) else 1.3
                d.ellipse([s(px - rad), s(py - rad), s(px + rad), s(py + rad)], fill=255)
        # tick marks under the numbers of the numbered scales
        for name in ("swell", "repeat", "tone"):
            cx, cy = L.centre(L.KNOBS[name])
            for i in range(13):
                a = math.radians(L.knob_angle(i / 12.0))
                r0, r1 = 28.5, 31.0 if i % 2 == 0 else 29.8
                d.line([s(cx + r0 * math.sin(a)), s(cy - r0 * math.cos(a)),
                        s(cx + r1 * math.sin(a)), s(cy - r1 * math.cos(a))], fill=255,
                       width=int(s(1.0)))
        # lamp ring print
        lx, ly = L.centre(L.LAMP)
        d.ellipse([s(lx - 19), s(ly - 19), s(lx + 19), s(ly + 19)], outline=255, width=int(s(1)))

    white = np.maximum(white, A.draw_mask(W, H, shapes))

    def green_shapes(d, ss):
        x0, y0, x1, y1 = FRAME_RECT
        d.rounded_rectangle([x0 * ss, y0 * ss, x1 * ss, y1 * ss], radius=12 * ss, outline=255,
                            width=int(2 * ss))
        # head markers
        hx = [r[0] + r[2] / 2.0 for r in L.HEAD_SWITCHES]
        d.rounded_rectangle([(hx[0] - 7) * ss, 377 * ss, (hx[0] + 7) * ss, 381 * ss],
                            radius=ss, fill=255)

    green = A.draw_mask(W, H, green_shapes)

    def white_markers(d, ss):
        hx = [r[0] + r[2] / 2.0 for r in L.HEAD_SWITCHES]
        for i in (1, 3):
            d.rounded_rectangle([(hx[i] - 7) * ss, 377 * ss, (hx[i] + 7) * ss, 381 * ss],
                                radius=ss, fill=255)

    white = np.maximum(white, A.draw_mask(W, H, white_markers))

    def red_shapes(d, ss):
        hx = [r[0] + r[2] / 2.0 for r in L.HEAD_SWITCHES]
        d.rounded_rectangle([(hx[2] - 7) * ss, 377 * ss, (hx[2] + 7) * ss, 381 * ss],
                            radius=ss, fill=255)
        cx, cy = L.centre(L.KNOBS["speed"])
        r = 36.0
        d.arc([(cx - r) * ss, (cy - r) * ss, (cx + r) * ss, (cy + r) * ss],
              start=135, end=405, fill=255, width=int(3 * ss))

    red = A.draw_mask(W, H, red_shapes)
    return white, green, red


def apply_ink(rgb, mask, colour, g, wear=0.25):
    """Screen printing: slightly worn, so the ink is uneven and rubbed off in places."""
    rub = np.clip(0.85 + 0.35 * A.fbm(g, W, H, cell=8, octaves=3), 0.0, 1.0)
    rub = 1 - wear + wear * rub
    a = np.clip(mask * rub, 0, 1)
    return A.over(rgb, np.broadcast_to(colour, rgb.shape), a)


# ---------------------------------------------------------------------------------------------
# Mechanical parts of the tape deck

SCREWS = [(36, 32), (843, 32), (36, 614), (843, 614), (36, 322), (843, 322)]


def _pov_array(values):
    return "array[%d] {%s}" % (len(values), ", ".join("%.3f" % v for v in values))


def deck_layout(modelled_tape=False):
    """Positions of the ray-traced hardware, as a POV-Ray include. modelled_tape: for a scene
    that models the tape itself as a thin ribbon on the loop's inner line (the about picture),
    where the heads' faces and the guides' posts simply touch it."""
    if modelled_tape:
        head_z = [_line_y(L.LOWER_RUN, x) - 0.6 - 3.0 for x in L.HEAD_XS]
        guide_z = [_line_y(L.LOWER_RUN, x) - 0.6 - 3.2 for x in L.GUIDE_XS]
    else:
        # The ribbon is drawn flat, where it meets the panel; the slanted camera draws the heads'
        # faces and the guides' posts upwards from their feet, so their feet stand a little in
        # front of the ribbon for it to cross their faces half-way up, as on the deck.
        head_z = [_line_y(L.LOWER_TAPE, x) + 7.5 - 3.0 for x in L.HEAD_XS]
        guide_z = [_line_y(L.LOWER_TAPE, x) + 6.5 - 3.2 for x in L.GUIDE_XS]
    mx, my = L.centre(L.MAINS_SWITCH)
    lines = [
        "#declare DeckSlant = %.3f;" % L.DECK_SLANT,
        "#declare HeadX = %s;" % _pov_array(L.HEAD_XS),
        "#declare HeadZ = %s;" % _pov_array(head_z),
        "#declare GuideX = %s;" % _pov_array(L.GUIDE_XS),
        "#declare GuideZ = %s;" % _pov_array(guide_z),
        "#declare CapstanX = %.3f; #declare CapstanZ = %.3f; #declare CapstanR = %.3f;"
        % (L.CAPSTAN[0], L.CAPSTAN[1], L.CAPSTAN_RADIUS),
        "#declare RollerX = %.3f; #declare RollerZ = %.3f; #declare RollerR = %.3f;"
        % (L.PINCH_ROLLER[0], L.PINCH_ROLLER[1], L.PINCH_ROLLER_RADIUS),
        "#declare FuseX = %.3f; #declare FuseZ = %.3f;" % FUSE,
        "#declare MainsX = %.3f; #declare MainsZ = %.3f;" % (mx, my),
        "#declare JackX = %s; #declare JackZ = %.3f;" % (_pov_array(JACK_XS), JACK_Y),
        "#declare ScrewX = %s;" % _pov_array([p[0] for p in SCREWS]),
        "#declare ScrewZ = %s;" % _pov_array([p[1] for p in SCREWS]),
    ]
    return "\n".join(lines) + "\n"


def deck_render():
    (rgb, alpha), = pov.render_with_shadow("deck.pov", W, H, strength=0.8,
                                           includes={"deck_layout.inc": deck_layout()})
    return rgb, alpha


def _tape_pieces():
    """The loop's middle line: three straight runs and three arcs, as (kind, data) pieces."""
    runs = [("line", r) for r in (L.UPPER_TAPE, L.LOWER_TAPE, L.LEFT_TAPE)]
    arcs = [("arc", (L.UPPER_REEL, L.TAPE_REEL_RADIUS, L.LEFT_TAPE[1], L.UPPER_TAPE[0])),
            ("arc", (L.CAPSTAN, L.TAPE_CAPSTAN_RADIUS, L.UPPER_TAPE[1], L.LOWER_TAPE[0])),
            ("arc", (L.LOWER_REEL, L.TAPE_REEL_RADIUS, L.LOWER_TAPE[1], L.LEFT_TAPE[0]))]
    return runs + arcs


def tape_field(ss=4):
    """For every pixel (supersampled): its distance across the ribbon from the middle line and
    its distance along the loop. Pixels far from the tape get a large distance across."""
    x, y = A.grid(W, H, ss)
    across = np.full(x.shape, 1e3, np.float32)
    along = np.zeros(x.shape, np.float32)
    offset = 0.0
    for kind, data in _tape_pieces():
        if kind == "line":
            (ax, ay), (bx, by) = data
            length = math.hypot(bx - ax, by - ay)
            ux, uy = (bx - ax) / length, (by - ay) / length
            t = (x - ax) * ux + (y - ay) * uy
            n = (x - ax) * -uy + (y - ay) * ux
            ok = (t >= -0.5) & (t <= length + 0.5)
        else:
            (cx, cy), r, p0, p1 = data
            a0 = math.atan2(p0[1] - cy, p0[0] - cx)
            a1 = math.atan2(p1[1] - cy, p1[0] - cx)
            span = (a1 - a0) % (2 * math.pi)
            a = (np.arctan2(y - cy, x - cx) - a0) % (2 * math.pi)
            n = np.sqrt((x - cx) ** 2 + (y - cy) ** 2) - r
            t = a * r
            length = span * r
            ok = a <= span + 0.02
        better = ok & (np.abs(n) < np.abs(across))
        across = np.where(better, n, across)
        along = np.where(better, offset + t, along)
        offset += length
    return across, along


def tape_layer(g, ss=4):
    """The oxide ribbon: brown-black, its slit edges catching a little light, a soft sheen along
    it that brightens where the tape bends over the heads, the guides and the capstan."""
    across, along = tape_field(ss)
    half = L.TAPE_WIDTH / 2.0
    alpha = np.clip((half - np.abs(across)) / 0.5 + 0.5, 0, 1)
    u = np.clip(across / half, -1, 1)  # -1 at one edge, +1 at the other
    base = np.array([0.085, 0.060, 0.042], np.float32)
    # the tape is seen at a slant, so its face mirrors the light in a band along its length
    wobble = A.upsample(g.random((1, 64)).astype(np.float32), 4096, 1)[0]
    idx = np.clip((along / 3000.0 * 4095).astype(int), 0, 4095)
    band = np.exp(-(((u + 0.25) / 0.45) ** 2)) * (0.5 + 0.9 * wobble[idx])
    x, y = A.grid(W, H, ss)
    bends = np.zeros_like(band)
    for bx in L.HEAD_XS + L.GUIDE_XS:
        bends += np.exp(-(((x - bx) / 9.0) ** 2)) * (y > 200)
    bends += np.exp(-(((x - L.CAPSTAN[0]) / 10.0) ** 2 + ((y - L.CAPSTAN[1]) / 14.0) ** 2))
    sheen = 0.07 * band + 0.16 * np.clip(bends, 0, 1) * np.exp(-((u / 0.6) ** 2))
    edge = 0.05 * np.exp(-(((np.abs(u) - 0.93) / 0.07) ** 2))
    rgb = base * (1.0 + 0.25 * A.fbm(g, W * ss, H * ss, cell=60, octaves=2)[..., None] * 0.3)
    rgb = rgb + (sheen + edge)[..., None] * np.array([1.0, 0.93, 0.82], np.float32)
    return A.resize(rgb, W, H), A.resize(alpha, W, H)


def tape_polyline(step_deg=6.0):
    """The tape loop as a closed list of points, for modelling it in 3-D."""

    def arc(c, r, p_from, p_to):
        a0 = math.atan2(p_from[1] - c[1], p_from[0] - c[0])
        a1 = math.atan2(p_to[1] - c[1], p_to[0] - c[0])
        while a1 < a0:
            a1 += 2 * math.pi
        n = max(1, int(math.degrees(a1 - a0) / step_deg))
        return [(c[0] + r * math.cos(a0 + (a1 - a0) * i / n),
                 c[1] + r * math.sin(a0 + (a1 - a0) * i / n)) for i in range(n + 1)]

    pts = arc(L.UPPER_REEL, L.REEL_TAPE_RADIUS, L.LEFT_RUN[1], L.UPPER_RUN[0])
    pts += arc(L.CAPSTAN, L.CAPSTAN_RADIUS + 1.0, L.UPPER_RUN[1], L.LOWER_RUN[0])
    pts += arc(L.LOWER_REEL, L.REEL_TAPE_RADIUS, L.LOWER_RUN[1], L.LEFT_RUN[0])
    return pts + [pts[0]]


def _line_y(run, x):
    (ax, ay), (bx, by) = run
    return ay + (x - ax) * (by - ay) / (bx - ax)


def nameplate(rgb, g):
    x0, y0, x1, y1 = 379, 437, 603, 538
    w, h = x1 - x0, y1 - y0

    def fn(x, y):
        sdf = A.rounded_rect_sdf(x - w / 2.0, y - h / 2.0, w / 2.0, h / 2.0, 4.0)
        alpha = np.clip(-sdf / 0.6 + 0.5, 0, 1)
        height = 1.5 * np.clip(-sdf / 1.5, 0, 1)
        lines = A.upsample(g.random((h * 4, 1)).astype(np.float32), 1, h * 4)
        brushed = 0.58 + 0.08 * (lines[np.clip((y * 4).astype(int), 0, h * 4 - 1), 0] - 0.5)
        brushed = brushed + 0.05 * np.sin(x * 0.05)
        col = np.stack([brushed, brushed * 0.99, brushed * 0.96], -1)
        for rx, ry in ((6, 6), (w - 6, 6), (6, h - 6), (w - 6, h - 6)):
            dd = np.sqrt((x - rx) ** 2 + (y - ry) ** 2)
            height = np.where(dd < 2.0, height + 1.0 * np.sqrt(np.clip(1 - (dd / 2) ** 2, 0, 1)),
                              height)
        return height, col.astype(np.float32), alpha, 0.35, 12.0

    place(rgb, x0, y0, object_patch(w, h, fn), shadow=(1.0, 1.5, 1.2, 0.6))
    letters = A.text_mask(W, H, [
        (491, 456, "Quorvel", "sans-bold-italic", 21, "ms"),
        (491, 478, "TAPE ECHO", "narrow-bold", 12, "ms"),
        (491, 496, "MODEL QV-3   SERIAL 04187", "narrow", 9, "ms"),
        (491, 533, "Harrowdene", "sans-bold", 12, "ms"),
    ])
    return A.over(rgb, np.broadcast_to(np.array([0.06, 0.06, 0.07], np.float32), rgb.shape),
                  letters * 0.92)


# ---------------------------------------------------------------------------------------------
# Wear


def wear(rgb, g):
    # fine scratches: short faint bright lines
    img = Image.new("L", (W * 2, H * 2), 0)
    d = ImageDraw.Draw(img)
    for _ in range(110):
        x, y = g.uniform(25, 855), g.uniform(20, 625)
        a = g.uniform(0, math.pi)
        ln = g.uniform(4, 28)
        d.line([x * 2, y * 2, (x + ln * math.cos(a)) * 2, (y + ln * math.sin(a)) * 2],
               fill=int(g.uniform(12, 40)), width=1)
    scratches = A.resize(np.asarray(img, np.float32) / 255.0, W, H)
    rgb = rgb + scratches[..., None] * 0.25
    # dust specks
    specks = (g.random((H, W)) > 0.99985).astype(np.float32)
    specks = A.blur(specks, 0.6) * 1.2
    rgb = rgb + np.clip(specks, 0, 1)[..., None] * np.array([0.35, 0.33, 0.3], np.float32)
    # greasy finger marks where hands reach for the controls: faint sheen on the matte paint
    x, y = A.grid(W, H)
    smudge = np.zeros((H, W), np.float32)
    reach = [L.centre(r) for r in L.KNOBS.values()]
    reach += [(r[0] + r[2] / 2.0, r[1] + L.SWITCH_CAP_CY) for r in L.HEAD_SWITCHES]
    reach.append(L.centre(L.MAINS_SWITCH))
    for cx, cy in reach:
        for _ in range(3):
            a = g.uniform(0, 2 * math.pi)
            r = g.uniform(24, 40)
            px, py = cx + r * math.cos(a), cy + r * math.sin(a)
            sx, sy = g.uniform(5, 10), g.uniform(3, 6)
            u, v = A.rotate_coords(x - px, y - py, math.degrees(a))
            smudge += g.uniform(0.5, 1.0) * np.exp(-((u / sx) ** 2 + (v / sy) ** 2))
    texture = 0.6 + 0.4 * A.fbm(g, W, H, cell=3, octaves=2)  # fingerprint ridges, roughly
    rgb = rgb + (np.clip(smudge, 0, 1) * np.clip(texture, 0, 1) * 0.035)[..., None]
    return rgb


def scuffs(rgb, g):
    """Where fingers reach for the controls, nails and knob skirts have rubbed the paint: short
    arcs of fine bright scratches round each knob and switch, and a dull rubbed ring."""
    img = Image.new("L", (W * 3, H * 3), 0)
    d = ImageDraw.Draw(img)
    x, y = A.grid(W, H)
    rubbed = np.zeros((H, W), np.float32)
    places = [(L.centre(r), 27.0, 40.0) for r in L.KNOBS.values()]
    places += [((r[0] + L.SWITCH_CAP_CX, r[1] + L.SWITCH_CAP_CY), 14.5, 20.0)
               for r in L.HEAD_SWITCHES]
    places.append((L.centre(L.MAINS_SWITCH), 27.0, 36.0))
    for (cx, cy), r0, r1 in places:
        for _ in range(14):
            r = g.uniform(r0, r1)
            a0 = g.uniform(0, 360)
            span = g.uniform(8, 40)
            box = [(cx - r) * 3, (cy - r) * 3, (cx + r) * 3, (cy + r) * 3]
            d.arc(box, a0, a0 + span, fill=int(g.uniform(70, 170)), width=2)
        dd = np.sqrt((x - cx) ** 2 + (y - cy) ** 2)
        ring = np.exp(-(((dd - (r0 + 3.0)) / 4.0) ** 2))
        facing = np.cos(np.arctan2(y - cy, x - cx) - g.uniform(0, 6.3))
        rubbed += ring * np.clip(0.6 + 0.5 * facing, 0, 1)
    marks = A.resize(np.asarray(img, np.float32) / 255.0, W, H)
    rgb = rgb + marks[..., None] * 0.3
    return rgb + (np.clip(rubbed, 0, 1) * 0.03)[..., None]


def dust(rgb, g):
    """Dust on the panel: specks of every size, a few fibres, more of it in the corners and along
    the case's rim, slightly out of focus."""
    x, y = A.grid(W, H)
    edge = np.minimum(np.minimum(x, W - x), np.minimum(y, H - y))
    density = 0.4 + 1.6 * np.exp(-edge / 60.0)
    specks = (g.random((H, W)) < 0.0003 * density).astype(np.float32)
    specks = specks * g.uniform(0.3, 1.0, (H, W)).astype(np.float32)
    clumps = (g.random((H, W)) < 0.00004).astype(np.float32)
    specks = A.blur(specks, 0.6) * 1.6 + A.blur(clumps, 1.1) * 3
    img = Image.new("L", (W * 3, H * 3), 0)
    d = ImageDraw.Draw(img)
    for _ in range(14):
        px, py = g.uniform(30, W - 30), g.uniform(25, H - 25)
        pts = []
        a = g.uniform(0, 2 * math.pi)
        for _ in range(int(g.uniform(4, 9))):
            pts.append((px * 3, py * 3))
            a += g.normal(0, 0.5)
            px, py = px + 1.6 * math.cos(a), py + 1.6 * math.sin(a)
        d.line(pts, fill=int(g.uniform(60, 130)), width=1)
    fibres = A.blur(A.resize(np.asarray(img, np.float32) / 255.0, W, H), 0.4)
    fluff = np.clip(specks + fibres, 0, 1)
    return rgb + fluff[..., None] * np.array([0.22, 0.21, 0.20], np.float32)


def fingerprints(rgb, g):
    """Two greasy prints on the nameplate's brushed metal: whorls of ridges that dull its sheen."""
    x, y = A.grid(W, H)
    prints = np.zeros((H, W), np.float32)
    for cx, cy, turn in ((566.0, 455.0, 25.0), (400.0, 522.0, -40.0)):
        u, v = A.rotate_coords(x - cx, y - cy, turn)
        r = np.sqrt((u / 7.5) ** 2 + (v / 10.0) ** 2)
        ridges = 0.5 + 0.5 * np.sin(r * 21.0 + 1.5 * np.sin(np.arctan2(v, u) * 2.0))
        prints += ridges * np.clip(1.0 - r, 0, 1) ** 0.6 * A.smoothstep(1.0, 0.75, r)
    prints = A.blur(prints, 0.5)
    haze = A.blur(prints, 2.0)
    rgb = rgb * (1 - 0.16 * prints[..., None]) + 0.035 * haze[..., None]
    return rgb


def patina(rgb, g):
    """Years of use: the paint is a little uneven in tone, and wiping with a cloth has left broad
    faint swirls that catch the light."""
    tone = 1.0 + 0.05 * A.fbm(g, W, H, cell=140, octaves=4)
    img = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(img)
    for _ in range(9):
        cx, cy = g.uniform(80, 800), g.uniform(60, 600)
        r = g.uniform(40, 120)
        a0 = g.uniform(0, 360)
        d.arc([cx - r, cy - r, cx + r, cy + r], a0, a0 + g.uniform(60, 160),
              fill=int(g.uniform(60, 140)), width=int(g.uniform(6, 14)))
    wipes = A.blur(np.asarray(img, np.float32) / 255.0, 5.0)
    return rgb * tone[..., None] + (wipes * 0.018)[..., None]


def grain(rgb, g):
    """The film's grain: fine luminance noise, a touch of colour noise."""
    lum = A.blur(g.normal(0, 1, (H, W)).astype(np.float32), 0.45) * (2.2 / 255.0)
    col = g.normal(0, 0.6 / 255.0, (H, W, 3)).astype(np.float32)
    return rgb + lum[..., None] + col


def lighting(rgb):
    x, y = A.grid(W, H)
    # light from the upper left, falling off towards the lower right, and a lens vignette
    grad = 1.10 - 0.24 * (x / W * 0.6 + y / H * 0.4)
    spot = 0.10 * np.exp(-(((x - 260) / 420.0) ** 2 + ((y - 170) / 320.0) ** 2))
    r = np.sqrt(((x - W / 2) / (W / 2)) ** 2 + ((y - H / 2) / (H / 2)) ** 2)
    vign = 1.0 - 0.30 * np.clip(r - 0.5, 0, 1) ** 1.4
    grad = grad + spot
    # the satin paint mirrors the soft box as a broad, uneven sheen towards the upper left
    u, v = A.rotate_coords(x - 300, y - 120, 35.0)
    sheen = 0.05 * np.exp(-((v / 150.0) ** 2) - ((u / 500.0) ** 2))
    sheen *= np.clip(1.0 + 0.5 * A.fbm(A.rng(909), W, H, cell=120, octaves=3), 0, 2)
    rgb = rgb + sheen[..., None] * np.array([0.9, 0.92, 1.0], np.float32)
    # a slightly warm cast from the room's tungsten light
    return rgb * (grad * vign)[..., None] * np.array([1.03, 1.0, 0.96], np.float32)


# ---------------------------------------------------------------------------------------------


def base_panel(for_photo=False):
    """Everything of the background except the pictures that the widgets repeat on top.
    for_photo leaves out what the about picture models in 3-D (hardware, tape) and the studio
    light, which its renderer adds itself."""
    g = A.rng(505)
    rgb = case_and_panel(g)

    white, green, red = print_layer()
    rgb = apply_ink(rgb, white, INK, g)
    rgb = apply_ink(rgb, green, GREEN, g, wear=0.15)
    rgb = apply_ink(rgb, red, RED_INK, g, wear=0.15)

    if not for_photo:
        # the hardware standing on the panel, then the tape running past it
        deck_rgb, deck_a = deck_render()
        rgb = A.over(rgb, deck_rgb, deck_a)

        tape_rgb, tape = tape_layer(g)
        tape_shadow = A.drop_shadow(tape, 2.0, 3.0, 2.0, 0.6)
        rgb = rgb * (1 - tape_shadow[..., None])
        rgb = A.over(rgb, tape_rgb, tape)

    # the lamp sits in a recess
    lx, ly = L.centre(L.LAMP)
    xx, yy = A.grid(W, H, 1, lx, ly)
    recess = A.disc(xx, yy, 15.5, 0.8)
    rgb = rgb * (1 - 0.6 * recess[..., None])

    rgb = patina(rgb, g)
    rgb = nameplate(rgb, g)
    rgb = fingerprints(rgb, g)
    rgb = wear(rgb, g)
    rgb = scuffs(rgb, g)
    rgb = dust(rgb, g)
    if not for_photo:
        rgb = lighting(rgb)
        rgb = grain(rgb, g)
    return rgb
