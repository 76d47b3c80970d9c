#include "HumWaves.h"

#include "EngineSimd.h"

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

    /** 2^(j / 32) for j = 0 to 31, each the double nearest to it. */
    constexpr double twoToTheJOver32[32] = {1.0,
                                            1.0218971486541166,
                                            1.0442737824274138,
                                            1.0671404006768237,
                                            1.0905077326652577,
                                            1.1143867425958924,
                                            1.1387886347566916,
                                            1.1637248587775775,
                                            1.189207115002721,
                                            1.215247359980469,
                                            1.241857812073484,
                                            1.2690509571917332,
                                            1.2968395546510096,
                                            1.3252366431597413,
                                            1.3542555469368927,
                                            1.383909881963832,
                                            1.4142135623730951,
                                            1.4451808069770467,
                                            1.4768261459394993,
                                            1.5091644275934228,
                                            1.5422108254079407,
                                            1.5759808451078865,
                                            1.6104903319492543,
                                            1.645755478153965,
                                            1.681792830507429,
                                            1.718619298122478,
                                            1.7562521603732995,
                                            1.7947090750031072,
                                            1.8340080864093424,
                                            1.8741676341103,
                                            1.9152065613971474,
                                            1.9571441241754002};

    /** exp (z) for |z| <= 24: z = (32 m + j) ln 2 / 32 + r with |r| <= ln 2 / 64, the Taylor
        series of exp (r) up to r^6 (relative remainder below 4e-18), times 2^(j / 32) from the
        table and 2^m through the exponent bits. The roundings keep the relative error below
        2e-15. */
    inline double expOf (double z) noexcept
    {
        // The top 32 bits of ln 2 / 32, so that k times it is exact for |k| < 2^21, and the rest.
        constexpr double stepHigh = 0.02166084938653512;
        constexpr double stepLow = 5.9631716539705866e-12;
        constexpr double stepsPerUnit = 46.16624130844683; // 32 / ln 2

        // The bias keeps the sum positive, so that truncation rounds to the nearest step; being a
        // multiple of 32, it leaves the low five bits as those of k.
        const int biased = static_cast<int> (z * stepsPerUnit + 2048.5);
        const int k = biased - 2048;
        const double r = (z - k * stepHigh) - k * stepLow;

        double p = 1.0 / 720.0;
        p = 1.0 / 120.0 + r * p;
        p = 1.0 / 24.0 + r * p;
        p = 1.0 / 6.0 + r * p;
        p = 0.5 + r * p;
        p = 1.0 + r * p;
        p = 1.0 + r * p;

        const uint64_t scaleBits = static_cast<uint64_t> ((biased >> 5) - 64 + 1023) << 52;
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);
        return p * twoToTheJOver32[biased & 31] * scale;
    }

    /** tanh (y) for |y| <= 12, as 1 - 2 / (exp (2y) + 1): a relative error e in the exponential
        changes the result by at most e / 2. */
    inline double tanhOf (double y) noexcept
    {
        return 1.0 - 2.0 / (expOf (y + y) + 1.0);
    }

    /** tanhOf (a) + tanhOf (b), bit for bit. With SSE2 the two run side by side in the two lanes
        of one register: each lane makes the very operations of the scalar code, so only the
        instruction count changes. */
    inline double sumOfTanh (double a, double b) noexcept
    {
#if QUORVEL_ENGINE_SSE2
        const __m128d y = _mm_set_pd (b, a);
        const __m128d z = _mm_add_pd (y, y);

        const __m128i biased = _mm_cvttpd_epi32 (
            _mm_add_pd (_mm_mul_pd (z, _mm_set1_pd (46.16624130844683)), _mm_set1_pd (2048.5)));
        const __m128d k = _mm_cvtepi32_pd (_mm_sub_epi32 (biased, _mm_set1_epi32 (2048)));
        const __m128d r = _mm_sub_pd (_mm_sub_pd (z, _mm_mul_pd (k, _mm_set1_pd (0.02166084938653512))),
                                      _mm_mul_pd (k, _mm_set1_pd (5.9631716539705866e-12)));

        __m128d p = _mm_set1_pd (1.0 / 720.0);
        p = _mm_add_pd (_mm_set1_pd (1.0 / 120.0), _mm_mul_pd (r, p));
        p = _mm_add_pd (_mm_set1_pd (1.0 / 24.0), _mm_mul_pd (r, p));
        p = _mm_add_pd (_mm_set1_pd (1.0 / 6.0), _mm_mul_pd (r, p));
        p = _mm_add_pd (_mm_set1_pd (0.5), _mm_mul_pd (r, p));
        p = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (r, p));
        p = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (r, p));

        const int biasedA = _mm_cvtsi128_si32 (biased);
        const int biasedB = _mm_cvtsi128_si32 (_mm_srli_si128 (biased, 4));
        const __m128d table = _mm_set_pd (twoToTheJOver32[biasedB & 31], twoToTheJOver32[biasedA & 31]);

        // The exponent field of 2^m, m = (biased >> 5) - 64, moved from each 32-bit lane to the top
        // of a 64-bit lane; what lies above it in the lane is shifted out.
        const __m128i exponents = _mm_add_epi32 (_mm_srai_epi32 (biased, 5), _mm_set1_epi32 (1023 - 64));
        const __m128i scaleBits =
            _mm_slli_epi64 (_mm_shuffle_epi32 (exponents, _MM_SHUFFLE (1, 1, 0, 0)), 52);
        const __m128d e = _mm_mul_pd (_mm_mul_pd (p, table), _mm_castsi128_pd (scaleBits));

        const __m128d t =
            _mm_sub_pd (_mm_set1_pd (1.0), _mm_div_pd (_mm_set1_pd (2.0), _mm_add_pd (e, _mm_set1_pd (1.0))));
        return _mm_cvtsd_f64 (t) + _mm_cvtsd_f64 (_mm_unpackhi_pd (t, t));
#else
        return tanhOf (a) + tanhOf (b);
#endif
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
        const double estimate =
            HumEstimate::sumOfTanh (HumEstimate::sinOf (doubledPhase), static_cast<double> (fastArgument));
        const auto low = static_cast<float> (estimate - HumEstimate::errorBound);
        const auto high = static_cast<float> (estimate + HumEstimate::errorBound);

        if (low == high)
            return low;
    }

    return static_cast<float> (std::tanh (std::sin (static_cast<double> (doubledPhase))) +
                               std::tanh (static_cast<double> (fastArgument)));
}
