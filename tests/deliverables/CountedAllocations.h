// Counts the memory allocations made on one thread while counting is on, those of a plug-in
// library loaded into the program included. JUCE's containers allocate with malloc and realloc,
// not operator new, so the C allocation functions are watched as well:
// - glibc: malloc, calloc, realloc and the aligned forms are replaced by functions that count and
//   hand on to glibc's own; the program must export them (CMake's ENABLE_EXPORTS) so that the
//   module's calls are bound here. operator new reaches them through malloc.
// - AddressSanitizer and ThreadSanitizer own the allocator; their allocation hook counts instead.
// - Windows: a DLL carries its own allocation functions, which the program cannot see.
// Include this header in exactly one source file of a program.
#pragma once

#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_SANITIZER_ALLOCATOR 1
#endif

#if defined(QUORVEL_SANITIZER_ALLOCATOR)
#include <sanitizer/allocator_interface.h>
#endif

namespace CountedAllocations
{
inline thread_local bool counting = false;
inline thread_local long count = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++count;
}

/** Whether the plug-in's allocations can be seen on this platform. */
constexpr bool seesPluginAllocations()
{
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
}

#if defined(QUORVEL_SANITIZER_ALLOCATOR)
inline void sanitizerSawAllocation (const volatile void*, std::size_t)
{
    noteAllocation();
}

inline void sanitizerSawRelease (const volatile void*)
{
}
#endif

/** The allocations that call makes on this thread. */
template <typename Call>
long during (Call&& call)
{
#if defined(QUORVEL_SANITIZER_ALLOCATOR)
    static const bool hooksInstalled =
        __sanitizer_install_malloc_and_free_hooks (sanitizerSawAllocation, sanitizerSawRelease) != 0;
    if (!hooksInstalled)
        return -1;
#endif
    count = 0;
    counting = true;
    call();
    counting = false;
    return count;
}
} // namespace CountedAllocations

#if !defined(QUORVEL_SANITIZER_ALLOCATOR) && defined(__GLIBC__)
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    __attribute__ ((visibility ("default"))) void* malloc (std::size_t size) noexcept
    {
        CountedAllocations::noteAllocation();
        return __libc_malloc (size);
    }

    __attribute__ ((visibility ("default"))) void* calloc (std::size_t count, std::size_t size) noexcept
    {
        CountedAllocations::noteAllocation();
        return __libc_calloc (count, size);
    }

    __attribute__ ((visibility ("default"))) void* realloc (void* block, std::size_t size) noexcept
    {
        CountedAllocations::noteAllocation();
        return __libc_realloc (block, size);
    }

    __attribute__ ((visibility ("default"))) void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        CountedAllocations::noteAllocation();
        return __libc_memalign (alignment, size);
    }

    __attribute__ ((visibility ("default"))) void* aligned_alloc (std::size_t alignment,
                                                                  std::size_t size) noexcept
    {
        return memalign (alignment, size);
    }

    __attribute__ ((visibility ("default"))) int posix_memalign (void** result, std::size_t alignment,
                                                                 std::size_t size) noexcept
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = memalign (alignment, size);
        return *result == nullptr && size != 0 ? 12 : 0; // ENOMEM
    }

    __attribute__ ((visibility ("default"))) void free (void* block) noexcept
    {
        __libc_free (block);
    }
}
#endif
