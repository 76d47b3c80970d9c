#pragma once

/** The hum's two waves before scaling: tanh (sin (2 phase)) + tanh (12 sinf (phase)), the sines
    and tanh in double precision, the sum rounded to single precision, bit for bit. */
float humWaves (float phase) noexcept;
