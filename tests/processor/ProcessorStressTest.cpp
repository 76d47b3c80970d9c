// Replaces and resets the engine over and over while the audio callback, parameter changes and
// tape-position reads run on their own threads. Built under ThreadSanitizer by scripts/sanitize;
// in a plain build it still checks that nothing crashes and every output stays in range.
#include "QuorvelAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
// Wall-clock time, so the counts differ between machines; the checks at the end only ask for more
// than 10 of each.
constexpr auto runTime = std::chrono::seconds (3);
constexpr int blockSize = 128;

// Each counter is written by one worker thread and read by the main thread only after the joins.
// The out-of-range flags are only ever set, never cleared.
struct Counters
{
    std::atomic<int> replacements{0}, blocks{0}, parameterChanges{0};
    std::atomic<int> positionsRead{0}, busyReads{0};
    std::atomic<bool> outputOutOfRange{false}, positionOutOfRange{false};
};
} // namespace

TEST (ProcessorStress, EngineReplacementIsSafeAgainstEveryOtherThread)
{
    QuorvelAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, blockSize);
    processor.prepareToPlay (44100.0, blockSize);

    Counters counters;
    std::atomic<bool> stop{false};

    std::thread host (
        [&]
        {
            // Both engine rates, and host rates at which the engine steps once per period of frames.
            const double rates[] = {48000.0, 44100.0, 96000.0, 88200.0, 192000.0};

            for (int i = 0; !stop.load(); ++i)
            {
                // Consecutive rates map to engine rates 48000, 44100, 48000, 44100 and 48000. Each
                // step, including the wrap from 192000 back to 48000, changes the engine rate, so
                // every call rebuilds the engine.
                processor.prepareToPlay (rates[i % 5], blockSize);

                // Every third round also releases right after preparing, so releases overlap with
                // the other threads too.
                if (i % 3 == 0)
                    processor.releaseResources();

                counters.replacements.fetch_add (1);

                // Leave the engine running for a moment, as hosts do between reconfigurations.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int block = 0; !stop.load(); ++block)
            {
                for (int frame = 0; frame < blockSize; ++frame)
                {
                    // Amplitude 3 drives the input past full scale, and the right channel is the
                    // negation of the left.
                    const float sample = 3.0f * std::sin ((float) (block * blockSize + frame) * 0.05f);
                    buffer.setSample (0, frame, sample);
                    buffer.setSample (1, frame, -sample);
                }

                // Controller 92 cycles through channels 1 to 16 with values 0 to 127, placed at a
                // position inside the block.
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + block % 16, 92, block % 128),
                               block % blockSize);
                processor.processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int frame = 0; frame < blockSize; ++frame)
                        if (!(std::abs (buffer.getSample (channel, frame)) <= 1.0f))
                            counters.outputOutOfRange = true;

                counters.blocks.fetch_add (1);
            }
        });

    std::thread parameters (
        [&]
        {
            std::mt19937 random (1);
            // The range reaches past 0 and 1 on both sides, so clamping runs alongside the engine
            // rebuilds.
            std::uniform_real_distribution<float> value (-0.5f, 1.5f);

            while (!stop.load())
            {
                const auto index = random() % numParameters;
                processor.parameters[index]->setValue (value (random));
                counters.parameterChanges.fetch_add (1);
            }
        });

    std::thread editor (
        [&]
        {
            while (!stop.load())
            {
                float position = -1.0f;

                // A false result means the engine was busy and the position was not written.
                if (processor.readTapePosition (position))
                {
                    // Again negated so that NaN fails; a valid position lies in [0, 1).
                    if (!(position >= 0.0f && position < 1.0f))
                        counters.positionOutOfRange = true;

                    counters.positionsRead.fetch_add (1);
                }
                else
                {
                    counters.busyReads.fetch_add (1);
                }
            }
        });

    std::this_thread::sleep_for (runTime);
    stop = true;

    for (auto* thread : {&host, &audio, &parameters, &editor})
        thread->join();

    EXPECT_FALSE (counters.outputOutOfRange.load());
    EXPECT_FALSE (counters.positionOutOfRange.load());
    EXPECT_GT (counters.replacements.load(), 10);
    EXPECT_GT (counters.blocks.load(), 10);
    EXPECT_GT (counters.parameterChanges.load(), 10);
    EXPECT_GT (counters.positionsRead.load(), 10);
    // Once every thread has joined, no replacement is left half done.
    EXPECT_FALSE (processor.isEngineBusy());

    // busyReads is only reported, since a run may never meet a busy engine.
    std::cout << "replacements " << counters.replacements << ", blocks " << counters.blocks
              << ", parameter changes " << counters.parameterChanges << ", positions read "
              << counters.positionsRead << ", reads refused while busy " << counters.busyReads << '\n';
}
