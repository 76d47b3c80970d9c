#pragma once

#include <cmath>

/** Limits an engine output sample to [-1, 1]. The written form matters: evaluated in single
    precision it rounds small values to multiples of 2^-25 (and 2^-25 or less to 0) and lands
    near, not always on, +-1 beyond the range, so it is not interchangeable with a clamp. */
inline float limitOutputSample (float x) noexcept
{
    return (std::abs (x + 1.0f) - std::abs (x - 1.0f)) * 0.5f;
}
