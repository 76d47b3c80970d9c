// The plug-in as a careless or hostile host drives it through the raw VST3 interfaces: damaged
// saved states given to IComponent::setState, blocks longer than announced in setupProcessing,
// buses left inactive, layouts changed without a new setup, malformed process data, and the whole
// process call watched for allocations. Every processed block starts out holding a value the
// plug-in cannot produce, so a test passes only on output the plug-in really wrote. The sanitizer
// job runs this program under AddressSanitizer, which turns any read or write outside a buffer
// into a failure.
#include "CountedAllocations.h"
#include "RawVst3Suite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace
{
using RawVst3Host::Bytes;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;

const std::string trailerIdentifier = "JUCEPrivateData";
const std::string headTwoOff = "ID=\"btn_hd2\" ValueFloat=\"0.0\" ValueMidi=\"0\"";
const std::string headTwoOn = "ID=\"btn_hd2\" ValueFloat=\"1.0\" ValueMidi=\"1\"";
constexpr size_t sizeFieldLength = 8;

size_t find (const Bytes& bytes, const std::string& text, size_t from = 0)
{
    const auto at = std::search (bytes.begin() + (long) from, bytes.end(), text.begin(), text.end());
    return at == bytes.end() ? std::string::npos : (size_t) (at - bytes.begin());
}

void replace (Bytes& bytes, const std::string& text, const std::string& replacement)
{
    const auto at = find (bytes, text);
    ASSERT_NE (at, std::string::npos) << text;
    ASSERT_EQ (text.size(), replacement.size());
    std::copy (replacement.begin(), replacement.end(), bytes.begin() + (long) at);
}

// The type byte of the Bypass value in the framework's trailer: 2 for true, 3 for false.
size_t bypassValueOffset (const Bytes& state)
{
    const auto name = find (state, std::string ("Bypass") + '\0');
    return name == std::string::npos ? name : name + 7 + 2; // the name, then the value's length
}

void setTrailerSize (Bytes& state, uint64_t size)
{
    const auto field = state.size() - trailerIdentifier.size() - sizeFieldLength;
    for (size_t i = 0; i < sizeFieldLength; ++i)
        state[field + i] = (uint8_t) (size >> (8 * i));
}

class Vst3HostileHost : public RawVst3Host::ModuleSuite
{
protected:
    void SetUp() override
    {
        component = std::make_unique<RawVst3Host::Component> (*module);
        defaultState = component->getState();

        // The same state with Head 2 switched on in the plug-in's chunk and the host's bypass on
        // in the framework's trailer; the texts keep their lengths, so both framings stay valid.
        ASSERT_GT (defaultState.size(), trailerIdentifier.size());
        ASSERT_TRUE (std::equal (trailerIdentifier.begin(), trailerIdentifier.end(),
                                 defaultState.end() - (long) trailerIdentifier.size()));
        changedState = defaultState;
        replace (changedState, headTwoOff, headTwoOn);
        const auto bypass = bypassValueOffset (changedState);
        ASSERT_NE (bypass, std::string::npos);
        ASSERT_EQ (changedState[bypass], 3);
        changedState[bypass] = 2;

        chunkOnlyChanged = defaultState;
        replace (chunkOnlyChanged, headTwoOff, headTwoOn);
    }

    // A host reads the state back and restores it: it must come back byte for byte.
    void expectStateStillReadable()
    {
        ASSERT_EQ (component->setState (changedState), kResultTrue);
        EXPECT_EQ (component->getState(), changedState);
        ASSERT_EQ (component->setState (defaultState), kResultTrue);
        EXPECT_EQ (component->getState(), defaultState);
    }

    std::unique_ptr<RawVst3Host::Component> component;
    Bytes defaultState, changedState, chunkOnlyChanged;
};

TEST_F (Vst3HostileHost, SavedStateRoundTripsWithChunkAndBypass)
{
    expectStateStillReadable();
}

TEST_F (Vst3HostileHost, TrailerSizeThatDoesNotFitIsTakenAsAbsent)
{
    // The trailer's size counts only the private data; any size that leaves no room for it,
    // the zero in front of it and the chunk is damage. The chunk is still restored, from its
    // own framing, and the damaged trailer's bypass is not applied.
    const uint64_t length = changedState.size();
    // The true size, the chunk's and the trailer's lengths being known, and its neighbours,
    // which fit the stream but no longer start behind the trailer's zero.
    const uint64_t chunkLength = 9 + ((uint64_t) changedState[4] | ((uint64_t) changedState[5] << 8));
    const uint64_t trueSize = length - chunkLength - 2 * sizeFieldLength - trailerIdentifier.size();
    // clang-format off
    const uint64_t sizes[] = {0, 1, 7, 8, 9, trueSize - 1, trueSize + 1,
                              length - 24, length - 23, length, length + 1,
                              (1ull << 31) - 1, 1ull << 31, (1ull << 32) - 1, 1ull << 32,
                              (1ull << 63) - 1, 1ull << 63, std::numeric_limits<uint64_t>::max()};
    // clang-format on

    for (const bool streamTellsItsSize : {true, false})
    {
        for (const auto size : sizes)
        {
            SCOPED_TRACE ("trailer size " + std::to_string (size) +
                          (streamTellsItsSize ? "" : ", stream of unknown size"));
            ASSERT_EQ (component->setState (defaultState), kResultTrue);

            auto damaged = changedState;
            setTrailerSize (damaged, size);
            EXPECT_EQ (component->setState (damaged, streamTellsItsSize), kResultTrue);
            EXPECT_EQ (component->getState(), chunkOnlyChanged);
        }
    }

    expectStateStillReadable();
}

TEST_F (Vst3HostileHost, StreamHoldingOnlyATrailerChangesNothing)
{
    for (const size_t zeroBytesInFront : {0, 8})
    {
        for (const uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{8}, uint64_t{23}, uint64_t{31},
                                    uint64_t{1} << 31, std::numeric_limits<uint64_t>::max()})
        {
            SCOPED_TRACE (std::to_string (zeroBytesInFront) + " bytes in front, size " +
                          std::to_string (size));
            Bytes stream (zeroBytesInFront + sizeFieldLength, 0);
            stream.insert (stream.end(), trailerIdentifier.begin(), trailerIdentifier.end());
            setTrailerSize (stream, size);

            ASSERT_EQ (component->setState (defaultState), kResultTrue);
            EXPECT_EQ (component->setState (stream), kResultFalse);
            EXPECT_EQ (component->getState(), defaultState);
        }
    }

    expectStateStillReadable();
}

TEST_F (Vst3HostileHost, RefusedChunkChangesNothingNotEvenBypass)
{
    const auto xmlLength = (size_t) changedState[4] | ((size_t) changedState[5] << 8);
    const struct
    {
        const char* what;
        size_t offset;
        uint8_t value;
    } damages[] = {
        {"magic number", 0, 'X'},
        {"length field of zero", 4, 0},
        {"length field with its top bit set", 7, 0x80},
        {"root end tag cut", 8 + xmlLength - 2, ' '},
        {"declaration broken", 9, '!'},
    };

    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.what);
        auto broken = changedState;
        broken[damage.offset] = damage.value;
        if (damage.offset == 4)
            broken[5] = 0;

        ASSERT_EQ (component->setState (defaultState), kResultTrue);
        EXPECT_EQ (component->setState (broken), kResultFalse);
        EXPECT_EQ (component->getState(), defaultState);
    }

    // A root element of another name parses, and is refused all the same.
    auto otherRoot = changedState;
    replace (otherRoot, "<NuvPRESET>", "<NuvPRESEX>");
    replace (otherRoot, "</NuvPRESET>", "</NuvPRESEX>");
    EXPECT_EQ (component->setState (otherRoot), kResultFalse);
    EXPECT_EQ (component->getState(), defaultState);

    expectStateStillReadable();
}

TEST_F (Vst3HostileHost, EveryBitFlipOfARealSavedState)
{
    // A bit flip in a saved project: whatever it hit, the call returns, a refusal changes nothing,
    // the plug-in writes a state it reads back unchanged, and a good state restores afterwards.
    for (size_t byte = 0; byte < changedState.size(); ++byte)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            auto flipped = changedState;
            flipped[byte] ^= (uint8_t) (1u << bit);

            component->setState (defaultState);
            const auto result = component->setState (flipped);
            const auto written = component->getState();
            ASSERT_GT (written.size(), trailerIdentifier.size()) << "byte " << byte << " bit " << bit;
            if (result != kResultTrue)
            {
                ASSERT_EQ (written, defaultState) << "refused, yet changed: byte " << byte << " bit " << bit;
            }

            component->setState (written);
            ASSERT_EQ (component->getState(), written) << "byte " << byte << " bit " << bit;
        }
    }

    expectStateStillReadable();
}

// A host's stream over a state, positioned after a header of the host's own in front of it.
struct HostStream
{
    HostStream (const Bytes& state, bool tellsItsSize, size_t headerLength = 0)
        : stream (withHeader (state, headerLength), tellsItsSize)
    {
        stream.seek ((Steinberg::int64) headerLength, Steinberg::IBStream::kIBSeekSet, nullptr);
    }

    static Bytes withHeader (const Bytes& state, size_t headerLength)
    {
        Bytes bytes;
        for (size_t i = 0; i < headerLength; ++i)
            bytes.push_back ((uint8_t) "HOSTPRESETHEADER"[i % 16]);
        bytes.insert (bytes.end(), state.begin(), state.end());
        return bytes;
    }

    RawVst3Host::MemoryStream stream;
};

TEST_F (Vst3HostileHost, StateIsReadWhateverPiecesTheStreamDeliversItIn)
{
    // Reads that deliver fewer bytes than asked, a stream the host has positioned behind a header
    // of its own, and one that fails every read once it has delivered all: each restores exactly
    // the saved state, from wherever the host left the stream.
    for (const bool tellsItsSize : {true, false})
    {
        for (const size_t header : {0, 16})
        {
            for (const Steinberg::int32 piece :
                 {1, 7, 100, 1000, std::numeric_limits<Steinberg::int32>::max()})
            {
                for (const bool failsAtTheEnd : {false, true})
                {
                    SCOPED_TRACE (std::string (tellsItsSize ? "sized" : "unsized") + ", header of " +
                                  std::to_string (header) + ", reads of " + std::to_string (piece) +
                                  (failsAtTheEnd ? ", failing at its end" : ""));
                    ASSERT_EQ (component->setState (defaultState), kResultTrue);

                    HostStream host (changedState, tellsItsSize, header);
                    host.stream.mostBytesPerRead = piece;
                    if (failsAtTheEnd)
                        host.stream.failsFrom = (Steinberg::int64) host.stream.bytes.size();
                    EXPECT_EQ (component->component->setState (&host.stream), kResultTrue);
                    EXPECT_EQ (component->getState(), changedState);
                }
            }
        }
    }

    // A stream the host left at its end is read from its start, as before.
    ASSERT_EQ (component->setState (defaultState), kResultTrue);
    RawVst3Host::MemoryStream atItsEnd (changedState);
    atItsEnd.seek (0, Steinberg::IBStream::kIBSeekEnd, nullptr);
    EXPECT_EQ (component->component->setState (&atItsEnd), kResultTrue);
    EXPECT_EQ (component->getState(), changedState);
}

TEST_F (Vst3HostileHost, StreamThatCannotBeReadWholeChangesNothingAndSaysSo)
{
    // Reads that fail before the whole state came through, anywhere in the plug-in's chunk or in
    // the framework's trailer behind it, and reads that report a count they cannot have read.
    const auto chunkLength =
        (Steinberg::int64) (9 + ((size_t) changedState[4] | ((size_t) changedState[5] << 8)));
    const auto length = (Steinberg::int64) changedState.size();
    const Steinberg::int64 failures[] = {
        0, 1, 7, 100, chunkLength - 1, chunkLength, chunkLength + 8, length - 16, length - 1};
    const Steinberg::int32 falseCounts[] = {-1, -4096, std::numeric_limits<Steinberg::int32>::min(),
                                            std::numeric_limits<Steinberg::int32>::max()};

    for (const bool tellsItsSize : {true, false})
    {
        for (const Steinberg::int32 piece : {7, std::numeric_limits<Steinberg::int32>::max()})
        {
            const auto expectRefused = [&] (HostStream& host, const std::string& what)
            {
                SCOPED_TRACE (what + (tellsItsSize ? ", sized" : ", unsized") + ", reads of " +
                              std::to_string (piece));
                ASSERT_EQ (component->setState (defaultState), kResultTrue);
                host.stream.mostBytesPerRead = piece;
                EXPECT_EQ (component->component->setState (&host.stream), kResultFalse);
                EXPECT_EQ (component->getState(), defaultState);
            };

            for (const auto failure : failures)
            {
                HostStream host (changedState, tellsItsSize, 16);
                host.stream.failsFrom = 16 + failure;
                expectRefused (host, "failing after " + std::to_string (failure) + " bytes");
            }

            for (const auto count : falseCounts)
            {
                HostStream host (changedState, tellsItsSize);
                host.stream.reportedCount = count;
                expectRefused (host, "reporting " + std::to_string (count) + " bytes read");
            }

            HostStream empty ({}, tellsItsSize);
            expectRefused (empty, "empty");
        }
    }

    expectStateStillReadable();
}

//==================================================================================================
// A mono test signal: a click every 700 samples over quiet noise, so that echoes build up.
std::vector<float> testSignal (int length)
{
    std::vector<float> signal ((size_t) length);
    uint32_t seed = 12345;
    for (int i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        signal[(size_t) i] =
            (i % 700 == 0 ? 0.8f : 0.0f) + 0.01f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
    }
    return signal;
}

// Processes the signal in blocks of the given lengths, each of which the plug-in must write whole,
// and nothing behind its end.
std::vector<float> processInBlocks (RawVst3Host::Component& plugin, const std::vector<float>& signal,
                                    const std::vector<int>& blockLengths)
{
    std::vector<float> output;
    size_t position = 0;

    for (size_t block = 0; position < signal.size(); ++block)
    {
        const auto length = blockLengths[block % blockLengths.size()];
        RawVst3Host::BusBlock input (1, length), out (1, length);
        std::copy (signal.begin() + (long) position, signal.begin() + (long) position + length,
                   input.channel (0));

        plugin.process (input, out, length);
        EXPECT_EQ (out.countUnwritten(), 0) << "samples of the block left unwritten";
        EXPECT_TRUE (out.guardsIntact()) << "written behind the block's end";

        output.insert (output.end(), out.channel (0), out.channel (0) + length);
        position += (size_t) length;
    }

    return output;
}

struct Playing
{
    int32_t announcedBlockSize;
    std::vector<int> blockLengths;
};

// The engine is built at the first setup and seeds its speed wander and hiss dropouts from the
// clock's seconds, so two instances sound alike only when set up within the same second. Where
// the C library keeps rand()'s state once per thread rather than once per engine (Windows), every
// instance on this thread draws from one generator that each setup seeds again: each instance
// therefore plays the whole signal before the next one is set up, so that both draw the same
// sequence from the seed on every platform.
std::pair<std::vector<float>, std::vector<float>>
playOnInstancesThatSoundAlike (RawVst3Host::Module& module, const std::vector<float>& signal,
                               const Playing& first, const Playing& other)
{
    for (;;)
    {
        const auto second = std::time (nullptr);
        RawVst3Host::Component firstPlugin (module);
        firstPlugin.prepare (first.announcedBlockSize);
        auto firstOutput = processInBlocks (firstPlugin, signal, first.blockLengths);

        RawVst3Host::Component otherPlugin (module);
        otherPlugin.prepare (other.announcedBlockSize);
        if (std::time (nullptr) == second)
            return {std::move (firstOutput), processInBlocks (otherPlugin, signal, other.blockLengths)};
    }
}

TEST_F (Vst3HostileHost, BlocksLongerThanAnnouncedAreProcessedInSlices)
{
    // Each case's output must be exactly that of a host that announced the size it then used,
    // delivering the same samples in blocks of at most the announced size.
    const struct
    {
        int32_t announced;
        int blockLength;
        int effectiveLimit;
    } cases[] = {
        {512, 4096, 512}, {1024, 4096, 1024}, {512, 513, 512},
        {512, 520, 512},  {0, 4096, 1024},    {-1, 4096, 1024},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("announced " + std::to_string (c.announced) + ", blocks of " +
                      std::to_string (c.blockLength));
        const auto signal = testSignal (c.blockLength * 6);
        std::vector<int> slices;
        for (int left = c.blockLength; left > 0; left -= c.effectiveLimit)
            slices.push_back (std::min (left, c.effectiveLimit));
        const auto [output, expected] = playOnInstancesThatSoundAlike (
            *module, signal, {c.announced, {c.blockLength}}, {c.effectiveLimit, slices});

        ASSERT_EQ (output.size(), expected.size());
        const auto firstDifference = std::mismatch (output.begin(), output.end(), expected.begin());
        EXPECT_EQ (firstDifference.first, output.end())
            << "they part at sample " << (firstDifference.first - output.begin()) << ": "
            << *firstDifference.first << " instead of " << *firstDifference.second;
        EXPECT_TRUE (
            std::any_of (output.begin(), output.end(), [] (float s) { return std::abs (s) > 0.01f; }));
    }
}

TEST_F (Vst3HostileHost, EmptyOrNegativeBlocksWriteNothing)
{
    component->prepare (512);
    for (const int32_t numSamples : {0, -1, -4096})
    {
        SCOPED_TRACE (numSamples);
        std::vector<float> input (64, 0.5f), output (64, 7.0f);
        component->process (input.data(), output.data(), numSamples);
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return s == 7.0f; }));
    }

    // The same component writes a block that has samples.
    RawVst3Host::BusBlock input (1, 64, 0.5f), output (1, 64);
    component->process (input, output, 64);
    EXPECT_EQ (output.countUnwritten(), 0);
    EXPECT_TRUE (output.guardsIntact());
}

TEST_F (Vst3HostileHost, WholeProcessCallAllocatesNothing)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a Windows DLL carries its own allocation functions, which this program cannot see";
#endif
    const auto signal = testSignal (512 * 40);
    constexpr int countedBlocks = 4;
    std::vector<float> outputs[countedBlocks];

    for (const auto& [announced, blockLength] : {std::pair{512, 512}, {512, 4096}, {256, 100}})
    {
        SCOPED_TRACE ("announced " + std::to_string (announced) + ", blocks of " +
                      std::to_string (blockLength));
        RawVst3Host::Component plugin (*module);
        plugin.prepare (announced);
        auto* input = const_cast<float*> (signal.data());

        // The first blocks may set up what lives for the component's life.
        for (auto& output : outputs)
        {
            output.assign ((size_t) blockLength, RawVst3Host::BusBlock::unwritten);
            plugin.process (input, output.data(), blockLength);
            std::fill (output.begin(), output.end(), RawVst3Host::BusBlock::unwritten);
        }

        const auto allocations = CountedAllocations::during (
            // A structured binding is captured by name only from C++20 on.
            [&, length = blockLength]
            {
                for (int i = 0; i < countedBlocks; ++i)
                    plugin.process (input + i * length, outputs[i].data(), length);
            });

        EXPECT_EQ (allocations, 0);
        // The calls watched did the work: every sample of every block was written.
        for (const auto& output : outputs)
            EXPECT_EQ (std::count (output.begin(), output.end(), RawVst3Host::BusBlock::unwritten), 0);
    }
}

//==================================================================================================
using Steinberg::kInvalidArgument;
using Steinberg::kResultFalse;
using Steinberg::tresult;
namespace Vst = Steinberg::Vst;

constexpr uint64_t allChannelsSilent = ~uint64_t{0};

void arrangeStereo (RawVst3Host::Component& plugin)
{
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    ASSERT_EQ (plugin.processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
}

TEST_F (Vst3HostileHost, OutputsAreWrittenWhateverTheBusActivationAndFlaggedTruthfully)
{
    // An output bus the host has activated is processed; one it has not is cleared. Either way no
    // sample the host passed keeps what it held, and the silence flags say what the output holds,
    // whatever the host left in them: after the signal, an input flagged silent goes on in echoes
    // and hiss.
    const struct
    {
        const char* what;
        bool activateInput, activateOutput, deactivateOutputAgain;
    } cases[] = {
        {"both main buses activated", true, true, false},   {"no bus activated", false, false, false},
        {"only the input activated", true, false, false},   {"only the output activated", false, true, false},
        {"the output deactivated again", true, true, true},
    };

    constexpr int blockLength = 2048, signalBlocks = 20, silentBlocks = 10;
    for (const int numChannels : {1, 2})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + (numChannels == 2 ? ", stereo" : ", mono"));
            RawVst3Host::Component plugin (*module, RawVst3Host::Component::Buses::leftAsCreated);
            if (numChannels == 2)
                arrangeStereo (plugin);
            if (c.activateInput)
                plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
            if (c.activateOutput)
                plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
            if (c.deactivateOutputAgain)
                plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, false);
            plugin.prepare (blockLength);
            const bool processed = c.activateOutput && !c.deactivateOutputAgain;

            const auto signal = testSignal (blockLength * signalBlocks);
            for (int block = 0; block < signalBlocks + silentBlocks; ++block)
            {
                SCOPED_TRACE ("block " + std::to_string (block));
                RawVst3Host::BusBlock input (numChannels, blockLength, 0.0f),
                    output (numChannels, blockLength);
                if (block < signalBlocks)
                {
                    for (int channel = 0; channel < numChannels; ++channel)
                        std::copy_n (signal.begin() + block * blockLength, blockLength,
                                     input.channel (channel));
                }
                else
                {
                    input.buffers.silenceFlags = allChannelsSilent;
                }
                output.buffers.silenceFlags = allChannelsSilent;

                ASSERT_EQ (plugin.process (input, output, blockLength), kResultTrue);
                EXPECT_EQ (output.countUnwritten(), 0);
                EXPECT_TRUE (output.guardsIntact());
                EXPECT_EQ (output.buffers.silenceFlags, output.silenceFlagsOfContent());
                if (!processed)
                {
                    EXPECT_EQ (output.buffers.silenceFlags, (1u << numChannels) - 1);
                }
                else if (block >= signalBlocks)
                {
                    EXPECT_EQ (output.buffers.silenceFlags, 0u) << "the tail goes on";
                }
            }
        }
    }
}

TEST_F (Vst3HostileHost, ProcessingAfterALayoutChangeWithoutANewSetupClearsTheOutputs)
{
    // The scratch buffers were made for one channel: until the host sets up again for two,
    // nothing is processed and both outputs are cleared. Then both are processed.
    for (const bool setUpMonoFirst : {false, true})
    {
        SCOPED_TRACE (setUpMonoFirst ? "set up mono, deactivated, arranged stereo"
                                     : "arranged stereo after initialising, never set up");
        RawVst3Host::Component plugin (*module);
        if (setUpMonoFirst)
        {
            plugin.prepare (512);
            plugin.deactivate();
        }
        arrangeStereo (plugin);

        for (int block = 0; block < 3; ++block)
        {
            RawVst3Host::BusBlock input (2, 512, 0.5f), output (2, 512);
            plugin.process (input, output, 512);
            EXPECT_EQ (output.countUnwritten(), 0);
            EXPECT_TRUE (output.guardsIntact());
            EXPECT_TRUE (output.isSilent (0) && output.isSilent (1));
            EXPECT_EQ (output.buffers.silenceFlags, 3u);
        }

        plugin.prepare (512);
        RawVst3Host::BusBlock input (2, 512, 0.5f), output (2, 512);
        ASSERT_EQ (plugin.process (input, output, 512), kResultTrue);
        EXPECT_EQ (output.countUnwritten(), 0);
        EXPECT_TRUE (output.guardsIntact());
        EXPECT_FALSE (output.isSilent (0));
        EXPECT_FALSE (output.isSilent (1));
        EXPECT_EQ (output.buffers.silenceFlags, 0u);
    }
}

TEST_F (Vst3HostileHost, MalformedProcessDataIsRefusedOrWritesOnlyWhatItWasGiven)
{
    // Counts the buses cannot hold are refused before anything is touched. Missing channel
    // pointers are a bus without channels: the input is silence, and an output without pointers
    // cannot be written.
    static float* noChannel[] = {nullptr};
    const struct
    {
        const char* what;
        void (*damage) (Vst::ProcessData&);
        tresult expected;
        bool outputWritten;
    } cases[] = {
        {"numInputs -1", [] (Vst::ProcessData& d) { d.numInputs = -1; }, kInvalidArgument, false},
        {"numOutputs -1", [] (Vst::ProcessData& d) { d.numOutputs = -1; }, kInvalidArgument, false},
        {"input with -1 channels", [] (Vst::ProcessData& d) { d.inputs[0].numChannels = -1; },
         kInvalidArgument, false},
        {"output with -1 channels", [] (Vst::ProcessData& d) { d.outputs[0].numChannels = -1; },
         kInvalidArgument, false},
        {"inputs null", [] (Vst::ProcessData& d) { d.inputs = nullptr; }, kInvalidArgument, false},
        {"outputs null", [] (Vst::ProcessData& d) { d.outputs = nullptr; }, kInvalidArgument, false},
        {"input channel array null", [] (Vst::ProcessData& d) { d.inputs[0].channelBuffers32 = nullptr; },
         kResultTrue, true},
        {"output channel array null", [] (Vst::ProcessData& d) { d.outputs[0].channelBuffers32 = nullptr; },
         kResultTrue, false},
        {"input channel null", [] (Vst::ProcessData& d) { d.inputs[0].channelBuffers32 = noChannel; },
         kResultTrue, true},
        {"output channel null", [] (Vst::ProcessData& d) { d.outputs[0].channelBuffers32 = noChannel; },
         kResultTrue, false},
        {"both channel arrays null",
         [] (Vst::ProcessData& d)
         {
             d.inputs[0].channelBuffers32 = nullptr;
             d.outputs[0].channelBuffers32 = nullptr;
         },
         kResultTrue, false},
    };

    // The same data in each of the wrapper's paths: processing, clearing the outputs of buses
    // the host never activated, and clearing all outputs when nothing can be processed.
    const struct
    {
        const char* what;
        RawVst3Host::Component::Buses buses;
        bool arrangeStereoAfterSetup;
    } states[] = {
        {"buses activated", RawVst3Host::Component::Buses::activated, false},
        {"buses never activated", RawVst3Host::Component::Buses::leftAsCreated, false},
        {"stereo arranged after the setup", RawVst3Host::Component::Buses::activated, true},
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.what);
        RawVst3Host::Component plugin (*module, state.buses);
        plugin.prepare (512);
        if (state.arrangeStereoAfterSetup)
        {
            plugin.deactivate();
            arrangeStereo (plugin);
        }

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            RawVst3Host::BusBlock input (1, 512, 0.5f), output (1, 512);
            auto inputBus = input.buffers, outputBus = output.buffers;
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = 512;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;
            c.damage (data);

            EXPECT_EQ (plugin.processor->process (data), c.expected);
            EXPECT_EQ (output.countUnwritten(), c.outputWritten ? 0 : 512);
            EXPECT_TRUE (output.guardsIntact());
            EXPECT_TRUE (input.guardsIntact());
        }

        RawVst3Host::BusBlock input (1, 512, 0.5f), output (1, 512);
        ASSERT_EQ (plugin.process (input, output, 512), kResultTrue);
        EXPECT_EQ (output.countUnwritten(), 0);
    }
}

TEST_F (Vst3HostileHost, MalformedBusArrangementsAreRefusedAndChangeNothing)
{
    Vst::SpeakerArrangement stereo[] = {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo};
    const struct
    {
        const char* what;
        Vst::SpeakerArrangement *inputs, *outputs;
        int32_t numInputs, numOutputs;
        tresult expected;
    } cases[] = {
        {"inputs null", nullptr, stereo, 1, 1, kInvalidArgument},
        {"outputs null", stereo, nullptr, 1, 1, kInvalidArgument},
        {"both null", nullptr, nullptr, 1, 1, kInvalidArgument},
        {"input count -1", stereo, stereo, -1, 1, kInvalidArgument},
        {"output count -1", stereo, stereo, 1, -1, kInvalidArgument},
        {"more input buses than there are", stereo, stereo, 2, 1, kResultFalse},
        {"more output buses than there are", stereo, stereo, 1, 2, kResultFalse},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (component->processor->setBusArrangements (c.inputs, c.numInputs, c.outputs, c.numOutputs),
                   c.expected);
        for (const auto direction : {Vst::kInput, Vst::kOutput})
        {
            Vst::SpeakerArrangement arrangement = 0;
            ASSERT_EQ (component->processor->getBusArrangement (direction, 0, arrangement), kResultTrue);
            EXPECT_EQ (arrangement, Vst::SpeakerArr::kMono);
        }
    }

    component->prepare (512);
    RawVst3Host::BusBlock input (1, 512, 0.5f), output (1, 512);
    ASSERT_EQ (component->process (input, output, 512), kResultTrue);
    EXPECT_EQ (output.countUnwritten(), 0);
    EXPECT_FALSE (output.isSilent (0));
}
} // namespace
