#pragma once

#include <cmath>

/** Holds a sample within [-1, 1]: in-range values pass unchanged, larger ones become +-1 and
    not-a-number becomes 0. */
inline float holdWithinFullScale (float x) noexcept
{
    if (std::abs (x) <= 1.0f)
        return x;

    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

/** Limits an engine output sample to [-1, 1]. The written formula decides every result: evaluated
    in single precision it rounds small values to multiples of 2^-25 (and 2^-25 or less to 0), lands
    near, not always on, +-1 beyond the range and gives 0 beyond about 1.7e7, so it is not
    interchangeable with a clamp. Its rounding also overshoots 1 for some values from 3 on (up to 2
    near 2^24); those results are held at +-1, which leaves every other result as the formula
    gives it. */
inline float limitOutputSample (float x) noexcept
{
    return holdWithinFullScale ((std::abs (x + 1.0f) - std::abs (x - 1.0f)) * 0.5f);
}
