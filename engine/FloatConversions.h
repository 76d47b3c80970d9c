#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

/** The nearest value within 0 to 1, where parameter values live; not-a-number and -0 give 0. */
inline float withinNormalisedRange (float value) noexcept
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

/** Truncates toward zero like a cast, but is defined for every float: values beyond the int
    range saturate and NaN gives 0, where a plain cast would be undefined behaviour. */
inline int32_t truncateToInt32 (float value) noexcept
{
    if (std::isnan (value))
        return 0;

    // 2^31 is exactly representable as a float; every float below it truncates into range.
    constexpr float limit = 2147483648.0f;

    if (value >= limit)
        return std::numeric_limits<int32_t>::max();

    if (value <= -limit)
        return std::numeric_limits<int32_t>::min();

    return static_cast<int32_t> (value);
}
