"""Runs the POV-Ray scenes in scenes/ and turns their output into float arrays.

Renders are deterministic: no jitter in anti-aliasing or area lights and no radiosity, so the
same scene gives the same pixels however many threads render it.
"""

import os
import subprocess
import tempfile

import numpy as np
from PIL import Image

SCENES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scenes")


def _run(scene, out, w, h, frames, alpha, declares, library=None):
    cmd = ["povray", "+I" + os.path.join(SCENES, scene), "+L" + SCENES,
           "+L" + os.path.dirname(out), "+O" + out,
           "+W%d" % w, "+H%d" % h, "+FN8", "-J", "+A0.02", "+AM2", "+R3", "-D", "+WT3"]
    cmd.append("+UA" if alpha else "-UA")
    if library:
        cmd.append("+L" + library)
    if frames > 1:
        cmd += ["+KFI0", "+KFF%d" % (frames - 1), "+KI0", "+KF%d" % (frames - 1)]
    else:
        cmd += ["+K0"]
    for k, v in declares.items():
        cmd.append("Declare=%s=%s" % (k, v))
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("povray failed on %s:\n%s" % (scene, done.stderr[-1200:]))


def _frame_files(folder, stem, frames):
    if frames == 1:
        return [os.path.join(folder, stem + ".png")]
    digits = len(str(frames - 1))
    return [os.path.join(folder, "%s%0*d.png" % (stem, digits, k)) for k in range(frames)]


def render(scene, w, h, frames=1, alpha=True, includes=None, library=None, **declares):
    """Returns a list of (rgb, alpha) float arrays, one per frame (clock = frame number).
    includes: {file name: text} of generated include files the scene reads; library: a further
    folder of files it reads (image maps)."""
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in (includes or {}).items():
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        stem = "frame"
        _run(scene, os.path.join(tmp, stem + ".png"), w, h, frames, alpha, declares, library)
        out = []
        for path in _frame_files(tmp, stem, frames):
            img = np.asarray(Image.open(path).convert("RGBA"), np.float32) / 255.0
            out.append((img[..., :3].copy(), img[..., 3].copy()))
        return out


def render_with_shadow(scene, w, h, frames=1, strength=0.85, includes=None, **declares):
    """Renders an object on a transparent ground together with the shadow it casts: a second
    pass puts a white floor under the invisible object and reads the shadow off the floor."""
    objects = render(scene, w, h, frames, alpha=True, includes=includes, **declares)
    floors = render(scene, w, h, frames, alpha=False, includes=includes, ShadowPass=1, **declares)
    result = []
    for (rgb, a), (floor, _) in zip(objects, floors):
        lum = floor.mean(axis=-1)
        shadow = np.clip(1.0 - lum / max(float(lum.max()), 1e-6) - 0.015, 0.0, 1.0) * strength
        out_a = a + shadow * (1 - a)
        out_rgb = rgb * (a / np.maximum(out_a, 1e-6))[..., None]
        result.append((out_rgb, out_a))
    return result
