"""The about picture: the whole unit photographed at an angle on a dark table."""

import numpy as np
from PIL import Image

import artlib as A
import layout as L


def _perspective_coeffs(dst, src):
    """Coefficients for PIL's PERSPECTIVE transform mapping dst quad points to src points."""
    m = []
    for (x, y), (u, v) in zip(dst, src):
        m.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        m.append([0, 0, 0, x, y, 1, -v * x, -v * y])
    b = np.array([c for p in src for c in p], np.float64)
    return np.linalg.solve(np.array(m, np.float64), b).tolist()


def _warp(rgb, alpha, quad, w, h, ss=2):
    src = [(0, 0), (rgb.shape[1], 0), (rgb.shape[1], rgb.shape[0]), (0, rgb.shape[0])]
    dst = [(x * ss, y * ss) for x, y in quad]
    coeffs = _perspective_coeffs(dst, src)
    arr = np.concatenate([A.to_u8(rgb), A.to_u8(alpha)[..., None]], -1)
    img = Image.fromarray(arr, "RGBA").transform((w * ss, h * ss), Image.PERSPECTIVE, coeffs,
                                                 Image.BICUBIC)
    out = np.asarray(img, np.float32) / 255.0
    return A.resize(out[..., :3], w, h), A.resize(out[..., 3], w, h)


def about_picture(panel_rgb, case_front):
    """panel_rgb: the fully dressed panel (controls, lamp lit, tag on); case_front: (rgb, alpha)
    of the front of the case with its handle."""
    w, h = L.PANEL_W, L.PANEL_H
    g = A.rng(808)
    x, y = A.grid(w, h)
    # a dark wooden table and a darker wall behind it
    wood = 0.5 + 0.5 * np.sin(y * 0.09 + 3.0 * A.fbm(g, w, h, cell=120, octaves=3))
    table = np.stack([0.11 + 0.03 * wood, 0.075 + 0.02 * wood, 0.055 + 0.012 * wood], -1)
    wall = np.stack([0.04 + 0 * x] * 3, -1) * np.array([1.0, 0.98, 0.96])
    horizon = A.smoothstep(60, 110, y)
    rgb = (wall * (1 - horizon[..., None]) + table * horizon[..., None]).astype(np.float32)
    # a studio light from above left
    r = np.sqrt(((x - 300) / 700) ** 2 + ((y - 200) / 600) ** 2)
    rgb *= (1.2 - 0.7 * np.clip(r, 0, 1))[..., None]

    top_quad = [(168, 34), (748, 58), (846, 452), (34, 424)]
    front_quad = [(34, 424), (846, 452), (842, 594), (40, 560)]

    # shadow of the unit on the table
    shadow_quad = [(q[0] + 18, q[1] + 22) for q in top_quad[:2]] + [(860, 612), (46, 580)]
    sh = np.ones((10, 10), np.float32)
    _, sh_a = _warp(np.zeros((10, 10, 3), np.float32), sh, shadow_quad, w, h)
    rgb *= (1 - 0.75 * A.blur(sh_a, 10.0))[..., None]

    frgb, fa = _warp(case_front[0], case_front[1], front_quad, w, h)
    rgb = A.over(rgb, frgb * 0.8, fa)
    prgb, pa = _warp(panel_rgb, np.ones(panel_rgb.shape[:2], np.float32), top_quad, w, h)
    rgb = A.over(rgb, prgb, pa)
    # the camera's depth of field softens the far edge a little
    far = A.smoothstep(180, 20, y)[..., None]
    rgb = rgb * (1 - far) + A.blur(rgb, 1.3) * far
    return A.dither(g, rgb, 1.0 / 255)


def case_front():
    """Front face of the case: black tolex, metal corners and a leather handle."""
    w, h = 879, 160
    g = A.rng(909)
    pebble = A.blur(g.normal(0, 1, (h, w)).astype(np.float32), 1.2)
    height = 1.6 * pebble
    x, y = A.grid(w, h)
    hx0, hx1 = 300, 580
    handle = (x > hx0) & (x < hx1) & (np.abs(y - 70) < 13)
    ends = ((np.abs(x - hx0) < 18) | (np.abs(x - hx1) < 18)) & (np.abs(y - 70) < 20)
    height = np.where(handle, 8 + 4 * np.cos((y - 70) / 13 * 1.5), height)
    height = np.where(ends, 6 + 2 * np.cos((y - 70) / 20 * 1.5), height)
    albedo = np.broadcast_to(np.array([0.07, 0.07, 0.072], np.float32), (h, w, 3)).copy()
    albedo = np.where(handle[..., None], np.array([0.09, 0.06, 0.045], np.float32), albedo)
    albedo = np.where(ends[..., None], np.array([0.55, 0.55, 0.56], np.float32), albedo)
    for cx in (22, w - 22):
        corner = (np.abs(x - cx) < 22) & (y > h - 40)
        albedo = np.where(corner[..., None], np.array([0.5, 0.5, 0.5], np.float32), albedo)
        height = np.where(corner, 3.0, height)
    rgb = A.shade(height, albedo, ambient=0.5, diffuse=0.6, spec=0.2, shininess=14)
    return rgb, np.ones((h, w), np.float32)
