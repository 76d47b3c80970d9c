"""Small image toolkit shared by the artwork scripts.

Images are float32 NumPy arrays: colour in 0..1, shape (h, w, 3); alpha and masks (h, w).
Everything random is drawn from generators seeded by the caller, so every run gives the same
pixels.
"""

import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT_DIRS = {
    "sans": "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "sans-bold": "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
    "sans-italic": "/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf",
    "sans-bold-italic": "/usr/share/fonts/opentype/urw-base35/NimbusSans-BoldItalic.otf",
    "narrow-bold": "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Bold.otf",
    "narrow": "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Regular.otf",
    "serif-bold-italic": "/usr/share/fonts/opentype/urw-base35/NimbusRoman-BoldItalic.otf",
    "hand": "/usr/share/fonts/truetype/fifthhorseman/dkg.ttf",
    "dejavu": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
}


def font(name, size):
    return ImageFont.truetype(FONT_DIRS[name], size)


def rng(seed):
    return np.random.default_rng(seed)


# ---------------------------------------------------------------------------------------------
# Filtering


def _kernel(sigma):
    radius = max(1, int(np.ceil(sigma * 3.0)))
    x = np.arange(-radius, radius + 1, dtype=np.float64)
    k = np.exp(-0.5 * (x / sigma) ** 2)
    return (k / k.sum()).astype(np.float32), radius


def _blur_axis(a, sigma, axis):
    k, radius = _kernel(sigma)
    pad = [(0, 0)] * a.ndim
    pad[axis] = (radius, radius)
    p = np.pad(a, pad, mode="edge")
    out = np.zeros_like(a, dtype=np.float32)
    n = a.shape[axis]
    for i, w in enumerate(k):
        out += w * np.take(p, np.arange(i, i + n), axis=axis)
    return out


def blur(a, sigma, sigma_y=None):
    """Gaussian blur of a 2-D or 3-D (h, w, c) array; edges are extended."""
    sigma_y = sigma if sigma_y is None else sigma_y
    out = a.astype(np.float32)
    if sigma > 0:
        out = _blur_axis(out, sigma, 1)
    if sigma_y > 0:
        out = _blur_axis(out, sigma_y, 0)
    return out


def resize(a, w, h):
    """Area-averaging resize of a float array (used to bring supersampled renders down)."""
    if a.ndim == 2:
        return np.array(Image.fromarray(a.astype(np.float32), "F").resize((w, h), Image.BOX))
    return np.stack([resize(a[..., c], w, h) for c in range(a.shape[2])], axis=-1)


def upsample(a, w, h):
    """Smooth bicubic enlargement, for turning coarse random grids into noise."""
    return np.array(Image.fromarray(a.astype(np.float32), "F").resize((w, h), Image.BICUBIC))


# ---------------------------------------------------------------------------------------------
# Noise


def value_noise(generator, w, h, cell):
    gw = max(2, int(w / cell) + 3)
    gh = max(2, int(h / cell) + 3)
    grid = generator.random((gh, gw)).astype(np.float32)
    big = upsample(grid, int(gw * cell), int(gh * cell))
    return big[cell : cell + h, cell : cell + w] if big.shape[0] >= h + cell else big[:h, :w]


def fbm(generator, w, h, cell=64, octaves=5, gain=0.5):
    """Fractal noise with zero mean and roughly unit spread."""
    total = np.zeros((h, w), np.float32)
    amp = 1.0
    norm = 0.0
    c = float(cell)
    for _ in range(octaves):
        n = value_noise(generator, w, h, max(1, int(round(c))))
        total += amp * (n - 0.5)
        norm += amp
        amp *= gain
        c /= 2.0
    return total / norm * 3.0


# ---------------------------------------------------------------------------------------------
# Geometry helpers


def grid(w, h, ss=1, cx=0.0, cy=0.0):
    """Pixel-centre coordinates of a w x h image rendered at ss times its size, in output pixels,
    relative to (cx, cy)."""
    ys, xs = np.mgrid[0 : h * ss, 0 : w * ss].astype(np.float32)
    return (xs + 0.5) / ss - cx, (ys + 0.5) / ss - cy


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def disc(x, y, r, soft=0.6):
    d = np.sqrt(x * x + y * y)
    return np.clip((r - d) / soft + 0.5, 0.0, 1.0)


def rounded_rect_sdf(x, y, hw, hh, r):
    """Signed distance to a rectangle of half sizes (hw, hh) centred on the origin with corner
    radius r; negative inside."""
    qx = np.abs(x) - (hw - r)
    qy = np.abs(y) - (hh - r)
    outside = np.sqrt(np.maximum(qx, 0) ** 2 + np.maximum(qy, 0) ** 2)
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - r


def rotate_coords(x, y, degrees):
    a = np.deg2rad(degrees)
    c, s = np.cos(a), np.sin(a)
    return c * x + s * y, -s * x + c * y


# ---------------------------------------------------------------------------------------------
# Shading


def normalise(v):
    v = np.asarray(v, np.float32)
    return v / np.linalg.norm(v)


LIGHT = normalise((-0.45, -0.55, 0.70))  # from the upper left, as in the studio photographs


def shade(height, albedo, light=LIGHT, ambient=0.28, diffuse=0.85, spec=0.35, shininess=24.0,
          spec_colour=(1.0, 1.0, 1.0)):
    """Lights a height field (in pixels) seen from straight above: Lambert plus Blinn-Phong."""
    gy, gx = np.gradient(height.astype(np.float32))
    n = np.stack([-gx, -gy, np.ones_like(gx)], axis=-1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    lam = np.clip(n @ light, 0.0, 1.0)
    half = normalise(light + np.array([0.0, 0.0, 1.0], np.float32))
    sp = np.clip(n @ half, 0.0, 1.0) ** shininess
    spec_arr = spec if np.ndim(spec) == 0 else spec[..., None]
    colour = albedo * (ambient + diffuse * lam)[..., None]
    colour = colour + spec_arr * sp[..., None] * np.asarray(spec_colour, np.float32)
    return colour


# ---------------------------------------------------------------------------------------------
# Compositing


def over(dst_rgb, src_rgb, src_a, dst_a=None):
    """Porter-Duff 'over' with straight (unpremultiplied) colour."""
    a = src_a[..., None]
    if dst_a is None:
        return src_rgb * a + dst_rgb * (1 - a)
    da = dst_a[..., None]
    out_a = a + da * (1 - a)
    out = (src_rgb * a + dst_rgb * da * (1 - a)) / np.maximum(out_a, 1e-6)
    return out, out_a[..., 0]


def paste(dst_rgb, x, y, src_rgb, src_a, dst_a=None):
    """Composites a straight-alpha layer onto dst at integer offset (x, y), clipping at edges."""
    h, w = src_a.shape
    H, W = dst_rgb.shape[:2]
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(W, x + w), min(H, y + h)
    if x0 >= x1 or y0 >= y1:
        return
    s = (slice(y0 - y, y1 - y), slice(x0 - x, x1 - x))
    d = (slice(y0, y1), slice(x0, x1))
    if dst_a is None:
        dst_rgb[d] = over(dst_rgb[d], src_rgb[s], src_a[s])
    else:
        rgb, a = over(dst_rgb[d], src_rgb[s], src_a[s], dst_a[d])
        dst_rgb[d] = rgb
        dst_a[d] = a


def drop_shadow(alpha, dx, dy, sigma, strength):
    h, w = alpha.shape
    shifted = np.zeros_like(alpha)
    sx, sy = int(round(dx)), int(round(dy))
    shifted[max(0, sy) : h + min(0, sy), max(0, sx) : w + min(0, sx)] = alpha[
        max(0, -sy) : h - max(0, sy), max(0, -sx) : w - max(0, sx)
    ]
    return np.clip(blur(shifted, sigma) * strength, 0.0, 1.0)


def with_shadow(rgb, alpha, dx=2.0, dy=3.0, sigma=2.5, strength=0.65):
    """Puts a soft black shadow under a layer, keeping the surround transparent."""
    sh = drop_shadow(alpha, dx, dy, sigma, strength)
    black = np.zeros_like(rgb)
    out, out_a = over(black, rgb, alpha, sh)
    return out, out_a


# ---------------------------------------------------------------------------------------------
# Text and vector drawing (Pillow, supersampled)


def text_mask(w, h, items, ss=4):
    """Renders text items [(x, y, text, font_name, size, anchor)] into an anti-aliased mask."""
    img = Image.new("L", (w * ss, h * ss), 0)
    d = ImageDraw.Draw(img)
    for x, y, text, font_name, size, anchor in items:
        d.text((x * ss, y * ss), text, fill=255, font=font(font_name, int(round(size * ss))),
               anchor=anchor)
    return resize(np.asarray(img, np.float32) / 255.0, w, h)


def draw_mask(w, h, fn, ss=4):
    """Calls fn(draw, ss) on a supersampled 'L' canvas and returns the reduced mask."""
    img = Image.new("L", (w * ss, h * ss), 0)
    fn(ImageDraw.Draw(img), ss)
    return resize(np.asarray(img, np.float32) / 255.0, w, h)


# ---------------------------------------------------------------------------------------------
# Output


def to_u8(a):
    return (np.clip(a, 0.0, 1.0) * 255.0 + 0.5).astype(np.uint8)


def save_rgb(path, rgb):
    Image.fromarray(to_u8(rgb), "RGB").save(path, optimize=True)


def save_rgba(path, rgb, alpha):
    arr = np.concatenate([to_u8(rgb), to_u8(alpha)[..., None]], axis=-1)
    Image.fromarray(arr, "RGBA").save(path, optimize=True)


def dither(generator, rgb, amount=0.6 / 255.0):
    """A little sensor noise, so that smooth gradients do not band."""
    return rgb + generator.normal(0.0, amount, rgb.shape).astype(np.float32)
