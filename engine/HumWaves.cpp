#include "HumWaves.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
/** Estimates of the hum's sine and hyperbolic tangents, each within 1e-13 of the exact value
    (Taylor remainders below 3e-14, the rest a few double roundings), with no library call.

    The library's own results lie within two units in the last place of the exact values, so the
    double-precision sum that the hum rounds to single precision lies within errorBound of the
    estimated sum: where both ends of that interval round to the same float, so does the sum.
*/
namespace HumEstimate
{
    constexpr double errorBound = 1.0e-12;

    /** sin (x) for 0 <= x < 13: the nearest multiple of pi/2 is taken off, leaving |r| <= pi/4
        (the reduction error stays below 3e-15 there), then the Taylor series of the sine or
        cosine of r up to r^13 or r^14. */
    inline double sinOf (double x) noexcept
    {
        constexpr double halfPi = 1.5707963267948966;
        const auto quadrant = static_cast<int> (x * (1.0 / halfPi) + 0.5);
        const double r = x - quadrant * halfPi;
        const double r2 = r * r;

        double value;
        if ((quadrant & 1) == 0)
        {
            double p = 1.0 / 6227020800.0;
            p = -1.0 / 39916800.0 + r2 * p;
            p = 1.0 / 362880.0 + r2 * p;
            p = -1.0 / 5040.0 + r2 * p;
            p = 1.0 / 120.0 + r2 * p;
            p = -1.0 / 6.0 + r2 * p;
            value = r + r * (r2 * p);
        }
        else
        {
            double p = -1.0 / 87178291200.0;
            p = 1.0 / 479001600.0 + r2 * p;
            p = -1.0 / 3628800.0 + r2 * p;
            p = 1.0 / 40320.0 + r2 * p;
            p = -1.0 / 720.0 + r2 * p;
            p = 1.0 / 24.0 + r2 * p;
            p = -0.5 + r2 * p;
            value = 1.0 + r2 * p;
        }

        return (quadrant & 2) == 0 ? value : -value;
    }

    /** exp (z) for |z| <= 24: z = k ln 2 + r with |r| <= ln 2 / 2, the Taylor series of exp (r)
        up to r^11 (relative remainder below 1e-14), scaled by 2^k through the exponent bits. */
    inline double expOf (double z) noexcept
    {
        constexpr double ln2High = 0.6931471803691238; // the top 32 bits of ln 2: k ln2High is exact
        constexpr double ln2Low = 1.9082149292705877e-10;
        const int k = static_cast<int> (z * 1.4426950408889634 + 64.5) - 64;
        const double r = (z - k * ln2High) - k * ln2Low;

        double p = 1.0 / 39916800.0;
        p = 1.0 / 3628800.0 + r * p;
        p = 1.0 / 362880.0 + r * p;
        p = 1.0 / 40320.0 + r * p;
        p = 1.0 / 5040.0 + r * p;
        p = 1.0 / 720.0 + r * p;
        p = 1.0 / 120.0 + r * p;
        p = 1.0 / 24.0 + r * p;
        p = 1.0 / 6.0 + r * p;
        p = 0.5 + r * p;
        p = 1.0 + r * p;
        p = 1.0 + r * p;

        const uint64_t scaleBits = static_cast<uint64_t> (k + 1023) << 52;
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);
        return p * scale;
    }

    /** tanh (y) for |y| <= 12, as 1 - 2 / (exp (2y) + 1): a relative error e in the exponential
        changes the result by at most e / 2. */
    inline double tanhOf (double y) noexcept
    {
        return 1.0 - 2.0 / (expOf (y + y) + 1.0);
    }
} // namespace HumEstimate
} // namespace

float humWaves (float phase) noexcept
{
    const float doubledPhase = phase + phase;
    const float fastArgument = 12.0f * std::sin (phase);

    // Only the single-precision rounding of the sum is kept, so a cheaper estimate of it within
    // a proven error bound usually decides that rounding already; where it does not (within the
    // bound of a rounding boundary), the library functions decide it as usual.
    if (doubledPhase >= 0.0f && doubledPhase < 13.0f)
    {
        const double estimate = HumEstimate::tanhOf (HumEstimate::sinOf (doubledPhase)) +
                                HumEstimate::tanhOf (static_cast<double> (fastArgument));
        const auto low = static_cast<float> (estimate - HumEstimate::errorBound);
        const auto high = static_cast<float> (estimate + HumEstimate::errorBound);

        if (low == high)
            return low;
    }

    return static_cast<float> (std::tanh (std::sin (static_cast<double> (doubledPhase))) +
                               std::tanh (static_cast<double> (fastArgument)));
}
