/*
 * Checks that truncateToInt32 rounds toward zero for in-range floats and gives a defined result
 * for every other float. Values at or beyond the int32 range and the infinities saturate to the
 * nearest limit, and NaN of either sign gives 0.
 */
#include "FloatConversions.h"

#include <gtest/gtest.h>

TEST (FloatConversions, TruncateToInt32IsDefinedForEveryFloat)
{
    constexpr auto intMax = std::numeric_limits<int32_t>::max();
    constexpr auto intMin = std::numeric_limits<int32_t>::min();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    // -2147483648 is exactly INT32_MIN and so is in range, while 2147483648 is one past INT32_MAX
    // and must saturate.
    const struct
    {
        float in;
        int32_t out;
    } cases[] = {
        {63.5f, 63},
        {190.5f, 190},
        {-25.4f, -25},
        {-7.9f, -7},
        {-0.9f, 0},
        {0.0f, 0},
        {2147483520.0f, 2147483520}, // the largest float below 2^31
        {-2147483648.0f, intMin},
        {2147483648.0f, intMax},
        {3.0e9f, intMax},
        {-3.0e9f, intMin},
        {infinity, intMax},
        {-infinity, intMin},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ (truncateToInt32 (c.in), c.out) << c.in;
}
