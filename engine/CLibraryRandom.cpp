/*
 * With glibc each object draws from its own random_r state; elsewhere all objects share, and
 * reseed, the process-wide rand() state.
 */
#include "CLibraryRandom.h"

CLibraryRandom::CLibraryRandom (unsigned int initialSeed) noexcept
{
#if defined(__GLIBC__)
    // initstate_r also seeds, so no separate seed call follows.
    initstate_r (initialSeed, state, sizeof (state), &data);
#else
    seed (initialSeed);
#endif
}

void CLibraryRandom::seed (unsigned int newSeed) noexcept
{
#if defined(__GLIBC__)
    srandom_r (newSeed, &data);
#else
    std::srand (newSeed);
#endif
}

int CLibraryRandom::next() noexcept
{
#if defined(__GLIBC__)
    int32_t value = 0;
    random_r (&data, &value);
    return value;
#else
    return std::rand();
#endif
}
