// A VST3 host cut down to what a careless or hostile host does with the plug-in: the module's
// entry points, the factory, the audio component's IComponent and IAudioProcessor interfaces and
// a stream in memory. Nothing of JUCE is on this side, so every call goes through the plug-in's
// own VST3 wrapper exactly as a host's call would.
#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace RawVst3Host
{
using namespace Steinberg;

using Bytes = std::vector<uint8_t>;

/** A host's stream over bytes in memory. Hosts differ in whether their streams tell their size,
    and the wrapper reads the two kinds differently, so the size interface can be withheld. */
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    explicit MemoryStream (Bytes initialContent = {}, bool tellsItsSize = true)
        : bytes (std::move (initialContent))
        , offersSize (tellsItsSize)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<IBStream*> (this);
        else if (offersSize && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            *object = static_cast<ISizeableStream*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }

        addRef();
        return kResultOk;
    }

    // The stream lives on the caller's stack; the count only has to stay balanced.
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (failsFrom >= 0 && position >= failsFrom)
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;
            return kResultFalse;
        }

        const auto end = failsFrom >= 0 ? failsFrom : (int64) bytes.size();
        const auto wanted = std::min (numBytes, mostBytesPerRead);
        const auto count = (int32) std::max<int64> (0, std::min<int64> (wanted, end - position));
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = reportedCount.value_or (count);
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const auto end = (size_t) position + (size_t) numBytes;
        if (end > bytes.size())
            bytes.resize (end);
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position = (int64) end;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 offset, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        position = std::clamp<int64> (base + offset, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* result) override
    {
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        bytes.resize ((size_t) std::max<int64> (0, size));
        position = std::min (position, (int64) bytes.size());
        return kResultOk;
    }

    Bytes bytes;

    // How the stream delivers what it holds. Each read returns at most this many bytes, as a
    // stream may (like POSIX read)...
    int32 mostBytesPerRead = std::numeric_limits<int32>::max();
    // ...every read from this position on fails (-1: none does)...
    int64 failsFrom = -1;
    // ...and a read may report a count other than the bytes it delivered.
    std::optional<int32> reportedCount;

private:
    int64 position = 0;
    bool offersSize;
    uint32 references = 1;
};

/** The plug-in library, loaded as a host of this platform loads a VST3 module. */
class Module
{
public:
    explicit Module (const char* path)
    {
#if defined(_WIN32)
        handle = LoadLibraryA (path);
        const auto entry = reinterpret_cast<bool (*)()> (symbol ("InitDll"));
        if (handle == nullptr || entry == nullptr || !entry())
            throw std::runtime_error (std::string ("cannot load the module ") + path);
#else
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error (std::string ("cannot load the module: ") + dlerror());

        const auto entry = reinterpret_cast<bool (*) (void*)> (symbol ("ModuleEntry"));
        if (entry == nullptr || !entry (handle))
            throw std::runtime_error ("the module's entry point is missing or failed");
#endif

        const auto getFactory =
            reinterpret_cast<IPluginFactory*(PLUGIN_API*) ()> (symbol ("GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        PClassInfo info{};
        if (factory == nullptr || factory->getClassInfo (0, &info) != kResultOk)
            throw std::runtime_error ("the factory offers no audio component");
        std::memcpy (componentClass, info.cid, sizeof (TUID));
    }

    ~Module()
    {
        factory->release();
#if defined(_WIN32)
        if (const auto exit = reinterpret_cast<bool (*)()> (symbol ("ExitDll")))
            exit();
        FreeLibrary (static_cast<HMODULE> (handle));
#else
        if (const auto exit = reinterpret_cast<bool (*)()> (symbol ("ModuleExit")))
            exit();
        dlclose (handle);
#endif
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    IPluginFactory* factory = nullptr;
    TUID componentClass{};

private:
    void* symbol (const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
#else
        return dlsym (handle, name);
#endif
    }

    void* handle = nullptr;
};

/** The channels of one bus for one block, each followed by a guard zone. Everything starts out
    holding a value the plug-in cannot produce (its output stays within [-1, 1]), so that the
    samples it did not write, and any it wrote behind the block, show. */
class BusBlock
{
public:
    static constexpr float unwritten = 12345.0f;
    static constexpr int guard = 64;

    BusBlock (int numChannels, int numSamplesIn, float fill = unwritten)
        : numSamples (numSamplesIn)
        , samples ((size_t) numChannels, std::vector<float> ((size_t) (numSamples + guard), unwritten))
    {
        for (auto& channel : samples)
        {
            std::fill (channel.begin(), channel.begin() + numSamples, fill);
            pointers.push_back (channel.data());
        }
        buffers.numChannels = numChannels;
        buffers.silenceFlags = 0;
        buffers.channelBuffers32 = pointers.data();
    }

    BusBlock (const BusBlock&) = delete;
    BusBlock& operator= (const BusBlock&) = delete;

    float* channel (int index) { return samples[(size_t) index].data(); }

    /** Samples inside the block that still hold the value they started with. */
    int countUnwritten() const
    {
        int count = 0;
        for (const auto& channel : samples)
            count += (int) std::count (channel.begin(), channel.begin() + numSamples, unwritten);
        return count;
    }

    bool guardsIntact() const
    {
        return std::all_of (samples.begin(), samples.end(),
                            [this] (const auto& channel)
                            {
                                return std::all_of (channel.begin() + numSamples, channel.end(),
                                                    [] (float sample) { return sample == unwritten; });
                            });
    }

    bool isSilent (int index) const
    {
        const auto& channel = samples[(size_t) index];
        return std::all_of (channel.begin(), channel.begin() + numSamples,
                            [] (float sample) { return sample == 0.0f; });
    }

    /** The silence flags that the samples inside the block call for. */
    uint64 silenceFlagsOfContent() const
    {
        uint64 flags = 0;
        for (size_t index = 0; index < samples.size() && index < 64; ++index)
            if (isSilent ((int) index))
                flags |= uint64 (1) << index;
        return flags;
    }

    const int numSamples;
    Vst::AudioBusBuffers buffers;

private:
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

/** One audio component, initialised without a host context, in its default mono layout. As every
    host does, it activates the main audio buses and the event input after initialising, unless
    asked to play a host that never does. */
class Component
{
public:
    enum class Buses
    {
        activated,
        leftAsCreated
    };

    explicit Component (Module& module, Buses buses = Buses::activated)
    {
        void* object = nullptr;
        if (module.factory->createInstance (module.componentClass, Vst::IComponent::iid, &object) !=
            kResultOk)
            throw std::runtime_error ("the factory did not create the audio component");
        component = static_cast<Vst::IComponent*> (object);
        component->initialize (nullptr);

        object = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor::iid, &object) != kResultOk)
            throw std::runtime_error ("the audio component is no audio processor");
        processor = static_cast<Vst::IAudioProcessor*> (object);

        if (buses == Buses::activated)
            activateMainBuses (true);
    }

    void activateMainBuses (bool state)
    {
        for (const auto direction : {Vst::kInput, Vst::kOutput})
            if (component->getBusCount (Vst::kAudio, direction) > 0)
                component->activateBus (Vst::kAudio, direction, 0, state);

        if (component->getBusCount (Vst::kEvent, Vst::kInput) > 0)
            component->activateBus (Vst::kEvent, Vst::kInput, 0, state);
    }

    ~Component()
    {
        deactivate();
        processor->release();
        component->terminate();
        component->release();
    }

    Component (const Component&) = delete;
    Component& operator= (const Component&) = delete;

    Bytes getState()
    {
        MemoryStream stream;
        component->getState (&stream);
        return stream.bytes;
    }

    tresult setState (const Bytes& bytes, bool streamTellsItsSize = true)
    {
        MemoryStream stream (bytes, streamTellsItsSize);
        return component->setState (&stream);
    }

    /** Sets up processing with the block size a host announces, and starts processing. */
    void prepare (int32 announcedBlockSize, double sampleRate = 44100.0)
    {
        Vst::ProcessSetup setup{};
        setup.processMode = Vst::kRealtime;
        setup.symbolicSampleSize = Vst::kSample32;
        setup.maxSamplesPerBlock = announcedBlockSize;
        setup.sampleRate = sampleRate;
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);
        active = true;
    }

    void deactivate()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        active = false;
    }

    /** One block over the given buses; numSamples is passed on as it is, whatever they hold. */
    tresult process (BusBlock& input, BusBlock& output, int32 numSamples)
    {
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input.buffers;
        data.outputs = &output.buffers;
        return processor->process (data);
    }

    /** One mono block; numSamples is passed on as it is, whatever the buffers hold. */
    tresult process (float* input, float* output, int32 numSamples)
    {
        float* inputs[] = {input};
        float* outputs[] = {output};
        Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = 1;
        inputBus.channelBuffers32 = inputs;
        outputBus.numChannels = 1;
        outputBus.channelBuffers32 = outputs;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        return processor->process (data);
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;

private:
    bool active = false;
};

/** The component's edit controller as a host sets it up: created from the class id the component
    names, initialised, and connected to the component both ways through IConnectionPoint, directly
    as a host does that runs both in one process. It must go before its component. */
class Controller
{
public:
    Controller (Module& module, Component& audioComponent, bool connectToComponent = true)
    {
        TUID controllerClass{};
        audioComponent.component->getControllerClassId (controllerClass);
        void* object = nullptr;
        if (module.factory->createInstance (controllerClass, Vst::IEditController::iid, &object) != kResultOk)
            throw std::runtime_error ("the factory did not create the edit controller");
        controller = static_cast<Vst::IEditController*> (object);
        controller->initialize (nullptr);

        controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint::iid);
        componentPoint = query<Vst::IConnectionPoint> (audioComponent.component, Vst::IConnectionPoint::iid);
        midiMapping = query<Vst::IMidiMapping> (controller, Vst::IMidiMapping::iid);

        if (connectToComponent)
            connect();
    }

    ~Controller()
    {
        disconnect();
        midiMapping->release();
        componentPoint->release();
        controllerPoint->release();
        controller->terminate();
        controller->release();
    }

    Controller (const Controller&) = delete;
    Controller& operator= (const Controller&) = delete;

    void connect()
    {
        if (connected)
            return;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        connected = true;
    }

    void disconnect()
    {
        if (!connected)
            return;
        controllerPoint->disconnect (componentPoint);
        componentPoint->disconnect (controllerPoint);
        connected = false;
    }

    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IMidiMapping* midiMapping = nullptr;

private:
    template <typename Interface>
    static Interface* query (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;
        if (object->queryInterface (iid, &result) != kResultOk || result == nullptr)
            throw std::runtime_error ("an interface every host relies on is missing");
        return static_cast<Interface*> (result);
    }

    bool connected = false;
};
} // namespace RawVst3Host
