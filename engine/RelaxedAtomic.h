#pragma once

#include <atomic>

/** A value that one thread writes while another reads it, with no ordering between them.

    Loads and stores are relaxed: on x86-64 they compile to the plain moves a bare field would
    use, yet every read sees a whole value and the program stays free of data races. Only use it
    for values where a slightly stale read is harmless.
*/
template <typename Type>
class RelaxedAtomic
{
public:
    RelaxedAtomic (Type initialValue = Type()) noexcept
        : value (initialValue)
    {
    }

    RelaxedAtomic (const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator= (const RelaxedAtomic&) = delete;

    Type load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (Type newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

    operator Type() const noexcept { return load(); }

    RelaxedAtomic& operator= (Type newValue) noexcept
    {
        store (newValue);
        return *this;
    }

private:
    std::atomic<Type> value;
    static_assert (std::atomic<Type>::is_always_lock_free, "the audio thread must never block");
};
