// This program replaces the global allocation functions, so it is a program of its own: they
// count what the calling thread allocates, and can refuse large blocks to simulate running out
// of memory.
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// thread_local, so only what the thread that set the flag allocates is counted, not other threads'
// allocations.
thread_local bool countAllocations = false;
thread_local long allocationCount = 0;
// Shared by all threads; SIZE_MAX means no block is refused.
std::atomic<std::size_t> largestAllowedBlock{SIZE_MAX};

// Counts before the limit check, so a refused request is still counted.
void* allocate (std::size_t size)
{
    if (countAllocations)
        ++allocationCount;

    if (size > largestAllowedBlock.load (std::memory_order_relaxed))
        throw std::bad_alloc();

    // A zero-size request asks malloc for one byte, so operator new never returns null and failure
    // surfaces only as bad_alloc.
    if (auto* block = std::malloc (size == 0 ? 1 : size))
        return block;

    throw std::bad_alloc();
}

/** Counts the allocations of the current thread while it lives. */
struct AllocationCounter
{
    // Resets the shared thread_local count, so two counters alive at once on one thread would
    // disturb each other.
    AllocationCounter()
    {
        allocationCount = 0;
        countAllocations = true;
    }

    ~AllocationCounter() { countAllocations = false; }

    long count() const { return allocationCount; }
};

struct ScopedMemoryLimit
{
    explicit ScopedMemoryLimit (std::size_t largestBlock) { largestAllowedBlock = largestBlock; }
    // Restores the unlimited default on scope exit, including when an exception leaves the scope.
    ~ScopedMemoryLimit() { largestAllowedBlock = SIZE_MAX; }
};
} // namespace

// Scalar and array new both go through allocate, which takes memory from malloc, so every delete
// form below releases with std::free.
void* operator new (std::size_t size)
{
    return allocate (size);
}

void* operator new[] (std::size_t size)
{
    return allocate (size);
}

void operator delete (void* block) noexcept
{
    std::free (block);
}

void operator delete[] (void* block) noexcept
{
    std::free (block);
}

// The sized forms ignore the size, as free needs none.
void operator delete (void* block, std::size_t) noexcept
{
    std::free (block);
}

void operator delete[] (void* block, std::size_t) noexcept
{
    std::free (block);
}

TEST (AudioThreadAllocation, ProcessBlockAllocatesNothing)
{
    const struct
    {
        double rate;
        int ins, outs;
        bool busy;
    } cases[] = {
        {44100.0, 2, 2, false}, {96000.0, 2, 2, false}, {48000.0, 1, 1, false},
        {44100.0, 0, 2, false}, {44100.0, 2, 2, true},
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        prepare (processor, c.rate, c.ins, c.outs, 512);

        juce::AudioBuffer<float> buffer (juce::jmax (c.ins, c.outs), 512);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const juce::uint8 sysex[] = {0xf0, 0x7e, 0x7f, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xf7};

        // The busy case runs every block with the busy flag set and clears it again before the
        // check.
        ProcessorTestAccess::setBusy (processor, c.busy);
        long allocations = 0;

        for (int block = 0; block < 50; ++block)
        {
            fillChannel (buffer, 0, 0.25f);
            // Cycles through controllers 7, 8 and 9 and changes values each block.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7 + block % 3, block), 3);
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 93, 127 - block), 100);
            midi.addEvent (sysex, (int) sizeof (sysex), 200);

            // The events are added before the counter exists, so only processBlock,
            // readTapePosition and the parameter write are counted.
            const AllocationCounter counter;
            processor.processBlock (buffer, midi);
            float position = 0.0f;
            processor.readTapePosition (position);
            processor.parameters[Parameter::speed]->setValue (0.5f);
            allocations += counter.count();
        }

        ProcessorTestAccess::setBusy (processor, false);
        EXPECT_EQ (allocations, 0) << c.rate << " Hz, " << c.ins << " in, " << c.outs << " out, busy "
                                   << c.busy;
    }
}

TEST (AudioThreadAllocation, TheCounterSeesAllocations)
{
    const AllocationCounter counter;
    // make_unique<char[]> makes exactly one array new call, which the counter must see.
    auto block = std::make_unique<char[]> (10);
    EXPECT_EQ (counter.count(), 1);
}

TEST (AudioThreadAllocation, EngineThatCannotBeBuiltLeavesTheProcessorBusyUntilTheNextPrepare)
{
    QuorvelAudioProcessor processor;
    prepare (processor, 44100.0);
    processor.parameters[Parameter::swell]->setValue (1.0f);

    {
        // The tape buffer is far larger than this; everything else still fits.
        const ScopedMemoryLimit limit (64 * 1024);
        // Only this prepare runs under the limit; the first one above built its engine without it.
        processor.prepareToPlay (48000.0, 512);
    }

    EXPECT_TRUE (processor.isEngineBusy());
    EXPECT_FALSE (ProcessorTestAccess::hasEngine (processor));

    float position = 0.5f;
    // With no engine there is no position: the call reports false and leaves its argument
    // untouched.
    EXPECT_FALSE (processor.readTapePosition (position));
    EXPECT_EQ (position, 0.5f);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    fillChannel (buffer, 0, 0.5f);
    fillChannel (buffer, 1, 0.5f);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (processor.parameters[Parameter::swell]->getValue(),
               1.0f); // dropped like any message while busy

    processor.parameters[Parameter::repeat]->setValue (0.25f);
    processor.releaseResources();

    // Values set while no engine existed reach the new one: swell 1 gives echoLevel 0.9, and
    // repeat 0.25 gives 0.0625.
    processor.prepareToPlay (48000.0, 512);
    ASSERT_FALSE (processor.isEngineBusy());
    auto& engine = ProcessorTestAccess::engine (processor);
    EXPECT_EQ (engine.getSampleRate(), 48000.0f);
    EXPECT_EQ (engine.getTargets().echoLevel, 0.9f);
    EXPECT_EQ (engine.getTargets().repeat, 0.0625f);
}
