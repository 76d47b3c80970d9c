#pragma once

// The engine runs some independent computations side by side in the lanes of one SSE2 register,
// where the target has SSE2 (every x86-64 one). Each lane makes the very operations of the scalar
// code, so both give the same bits; QUORVEL_NO_SIMD builds the scalar code, to show just that.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(QUORVEL_NO_SIMD)
#define QUORVEL_ENGINE_SSE2 1
#include <emmintrin.h>
#else
#define QUORVEL_ENGINE_SSE2 0
#endif
