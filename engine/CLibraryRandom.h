#pragma once

#include <cstdlib>

/** The C library's random generator, as rand() and srand() give it.

    glibc keeps rand()'s state once per process behind a lock. Its reentrant form of the same
    generator (random_r) keeps the state here instead, so each engine draws its own sequence,
    the very one rand() gives after srand() with the same seed, and the audio thread never waits
    for a lock that another engine, being built on another thread, holds. Where the library has
    no such form, its rand() is called as it is.
*/
class CLibraryRandom
{
public:
    explicit CLibraryRandom (unsigned int seed) noexcept;

    CLibraryRandom (const CLibraryRandom&) = delete;
    CLibraryRandom& operator= (const CLibraryRandom&) = delete;

    /** Starts the sequence again, like srand(). */
    void seed (unsigned int seed) noexcept;

    /** The next value, like rand(): from 0 to RAND_MAX. */
    int next() noexcept;

private:
#if defined(__GLIBC__)
    // rand() uses the generator type whose state, with its type word, takes 128 bytes.
    char state[128] = {};
    random_data data = {};
#endif
};
