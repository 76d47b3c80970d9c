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

/** An object of the host's that the plug-in is handed. It answers for the interfaces it
    implements, the first of them also standing for FUnknown. It lives on the caller's stack or in
    its containers, so the reference count only has to stay balanced. */
template <typename First, typename... Others>
class HostObject : public First, public Others...
{
public:
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        *object = nullptr;
        if (FUnknownPrivate::iidEqual (wanted, First::iid) ||
            FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
            *object = static_cast<First*> (this);
        else
            (void) (answersFor<Others> (wanted, object) || ...);

        if (*object == nullptr)
            return kNoInterface;

        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

protected:
    /** Whether the object answers for one of its further interfaces: a host may withhold one. */
    virtual bool offers (const TUID) const { return true; }

private:
    template <typename Interface>
    bool answersFor (const TUID wanted, void** object)
    {
        if (!FUnknownPrivate::iidEqual (wanted, Interface::iid) || !offers (wanted))
            return false;

        *object = static_cast<Interface*> (this);
        return true;
    }

    uint32 references = 1;
};

/** An interface of an object, or nullptr where the object does not offer it. The caller owns the
    reference it is given. */
template <typename Interface>
Interface* query (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

/** An interface that every host relies on. */
template <typename Interface>
Interface* require (FUnknown* object, const char* failure)
{
    if (auto* result = query<Interface> (object))
        return result;
    throw std::runtime_error (failure);
}

/** A host's stream over bytes in memory. Hosts differ in whether their streams tell their size,
    and the wrapper reads the two kinds differently, so the size interface can be withheld. */
class MemoryStream final : public HostObject<IBStream, ISizeableStream>
{
public:
    explicit MemoryStream (Bytes initialContent = {}, bool tellsItsSize = true)
        : bytes (std::move (initialContent))
        , offersSize (tellsItsSize)
    {
    }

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
    bool offers (const TUID) const override { return offersSize; }

    int64 position = 0;
    bool offersSize;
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

    /** A new instance of one of the factory's classes, not yet initialised. */
    template <typename Interface>
    Interface* create (const TUID classId, const char* failure)
    {
        void* object = nullptr;
        if (factory->createInstance (classId, Interface::iid, &object) != kResultOk || object == nullptr)
            throw std::runtime_error (failure);
        return static_cast<Interface*> (object);
    }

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

/** What one process call carries besides its audio. */
struct BlockEvents
{
    Vst::IEventList* events = nullptr;
    Vst::IParameterChanges* parameterChanges = nullptr;
    Vst::IEventList* outputEvents = nullptr;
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
        : component (module.create<Vst::IComponent> (module.componentClass,
                                                     "the factory did not create the audio component"))
    {
        component->initialize (nullptr);
        processor = require<Vst::IAudioProcessor> (component, "the audio component is no audio processor");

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

    ~Component() { end(); }

    Component (const Component&) = delete;
    Component& operator= (const Component&) = delete;

    /** Terminates and releases the component, as a host ends it: usually after its controller, but
        a host may take the steps in any order. Nothing is called on it after that. */
    void end()
    {
        if (component == nullptr)
            return;
        deactivate();
        processor->release();
        component->terminate();
        component->release();
        processor = nullptr;
        component = nullptr;
    }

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
        return process (input.buffers, output.buffers, numSamples, {});
    }

    /** One mono block; numSamples is passed on as it is, whatever the buffers hold. */
    tresult process (float* input, float* output, int32 numSamples, const BlockEvents& with = {})
    {
        float* inputs[] = {input};
        float* outputs[] = {output};
        Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = 1;
        inputBus.channelBuffers32 = inputs;
        outputBus.numChannels = 1;
        outputBus.channelBuffers32 = outputs;
        return process (inputBus, outputBus, numSamples, with);
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;

private:
    tresult process (Vst::AudioBusBuffers& input, Vst::AudioBusBuffers& output, int32 numSamples,
                     const BlockEvents& with)
    {
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputEvents = with.events;
        data.inputParameterChanges = with.parameterChanges;
        data.outputEvents = with.outputEvents;
        return processor->process (data);
    }

    bool active = false;
};

/** The component's edit controller as a host sets it up: created from the class id the component
    names, initialised, and connected to the component both ways through IConnectionPoint, directly
    as a host does that runs both in one process. A host usually ends it before its component; a
    test may disconnect the pair and end either part at any time, in any order. */
class Controller
{
public:
    Controller (Module& module, Component& audioComponent, bool connectToComponent = true)
    {
        TUID controllerClass{};
        audioComponent.component->getControllerClassId (controllerClass);
        controller = module.create<Vst::IEditController> (controllerClass,
                                                          "the factory did not create the edit controller");
        controller->initialize (nullptr);

        const auto* missing = "an interface every host relies on is missing";
        controllerPoint = require<Vst::IConnectionPoint> (controller, missing);
        componentPoint = require<Vst::IConnectionPoint> (audioComponent.component, missing);
        midiMapping = require<Vst::IMidiMapping> (controller, missing);

        if (connectToComponent)
            connect();
    }

    ~Controller()
    {
        disconnect();
        end();
    }

    Controller (const Controller&) = delete;
    Controller& operator= (const Controller&) = delete;

    void connect()
    {
        if (connected || componentPoint == nullptr)
            return;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        connected = true;
    }

    /** Disconnects the pair, if connected, and lets go of both connection points, as a host does
        that is done with the pair: it is not connected again. */
    void disconnect()
    {
        if (componentPoint == nullptr)
            return;
        if (connected)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }
        connected = false;
        componentPoint->release();
        controllerPoint->release();
        componentPoint = nullptr;
        controllerPoint = nullptr;
    }

    /** Terminates and releases the controller. Nothing is called on it after that. */
    void end()
    {
        if (controller == nullptr)
            return;
        midiMapping->release();
        controller->terminate();
        controller->release();
        midiMapping = nullptr;
        controller = nullptr;
    }

    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IMidiMapping* midiMapping = nullptr;

private:
    bool connected = false;
};
} // namespace RawVst3Host
