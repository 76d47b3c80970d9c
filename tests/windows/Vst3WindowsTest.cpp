// The Windows Quorvel.vst3 as a Windows host meets it, under Wine without a display: the module
// through its own entry points and factory (class ids in the COM-compatible order), and the sound
// through JUCE's VST3 hosting, compared with the engine and with the Linux build.
#include "EchoProbe.h"
#include "JuceVst3Host.h"
#include "TapeEngineHolder.h"
#include "Vst3FactoryChecks.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <windows.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>

namespace
{
// The inner DLL of the bundle: JUCE's Windows hosting and LoadLibrary both want the library itself.
const juce::String pluginPath (QUORVEL_VST3_BINARY);
const std::string linuxFiguresPath (QUORVEL_LINUX_ECHO_FIGURES);

using namespace Steinberg;

//==============================================================================
// The module as a Windows VST3 host loads it: LoadLibrary, InitDll, GetPluginFactory.
struct RawModule
{
    RawModule()
    {
        module = LoadLibraryW (pluginPath.toWideCharPointer());
        if (module == nullptr)
            return;
        initDll = entryPoint<bool (*)()> ("InitDll");
        exitDll = entryPoint<bool (*)()> ("ExitDll");
        getFactory = entryPoint<IPluginFactory*(PLUGIN_API*) ()> ("GetPluginFactory");
    }

    // GetProcAddress returns a generic function pointer; the entry point's real type is known
    // from its name. (Through void (*)(), which converts to any function pointer type.)
    template <typename Function>
    Function entryPoint (const char* name) const
    {
        return reinterpret_cast<Function> (reinterpret_cast<void (*)()> (GetProcAddress (module, name)));
    }

    ~RawModule()
    {
        // Left loaded: JUCE's host shares the module and its factory with these tests.
        if (exitDll != nullptr)
            exitDll();
    }

    HMODULE module = nullptr;
    bool (*initDll)() = nullptr;
    bool (*exitDll)() = nullptr;
    IPluginFactory*(PLUGIN_API* getFactory)() = nullptr;
};

using ClassId = Vst3FactoryChecks::ClassIdBytes;

// COM-compatible byte order, as the Windows SDK stores class ids.
const ClassId componentId{0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                          0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34};
const ClassId controllerId{0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                           0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34};
const ClassId privateProcessorInterfaceId{0xAB, 0xAB, 0x01, 0x01, 0xCD, 0xAB, 0x01, 0xEF,
                                          0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34};

// One module for the suite, loaded and initialised as a host does; each test takes its own
// reference to the factory and hands it back.
class WindowsVst3Module : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        raw = std::make_unique<RawModule>();
        ASSERT_NE (raw->module, nullptr) << "cannot load " << pluginPath;
        ASSERT_NE (raw->initDll, nullptr);
        ASSERT_NE (raw->exitDll, nullptr);
        ASSERT_NE (raw->getFactory, nullptr);
        ASSERT_TRUE (raw->initDll());
    }

    static void TearDownTestSuite() { raw.reset(); }

    void SetUp() override
    {
        ASSERT_NE (raw->getFactory, nullptr);
        factory = raw->getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        if (factory != nullptr)
            factory->release();
    }

    static inline std::unique_ptr<RawModule> raw;
    IPluginFactory* factory = nullptr;
};

TEST_F (WindowsVst3Module, FactoryIsOneSharedObjectCountingItsReferences)
{
    const auto count = factory->addRef();
    factory->release();

    IPluginFactory* const again = raw->getFactory();
    EXPECT_EQ (again, factory);
    EXPECT_EQ (again->addRef(), count + 1);
    again->release();
    again->release();
}

TEST_F (WindowsVst3Module, FactoryAndClassInformationInRegistrationOrder)
{
    ASSERT_NO_FATAL_FAILURE (Vst3FactoryChecks::expectFactoryInformation (*factory));
    Vst3FactoryChecks::expectClassInformationInRegistrationOrder (*factory, componentId, controllerId);
}

TEST_F (WindowsVst3Module, ComponentOffersThePrivateProcessorInterfaceAndControllerIsCreatable)
{
    FUnknown* component = nullptr;
    ASSERT_EQ (factory->createInstance (reinterpret_cast<FIDString> (componentId.data()), Vst::IComponent_iid,
                                        reinterpret_cast<void**> (&component)),
               kResultOk);
    ASSERT_NE (component, nullptr);

    // The interface through which the controller reaches the component's processor.
    TUID privateId;
    std::memcpy (privateId, privateProcessorInterfaceId.data(), sizeof (privateId));
    FUnknown* processorInterface = nullptr;
    EXPECT_EQ (component->queryInterface (privateId, reinterpret_cast<void**> (&processorInterface)),
               kResultOk);
    if (processorInterface != nullptr)
        processorInterface->release();
    component->release();

    FUnknown* controller = nullptr;
    EXPECT_EQ (factory->createInstance (reinterpret_cast<FIDString> (controllerId.data()),
                                        Vst::IEditController_iid, reinterpret_cast<void**> (&controller)),
               kResultOk);
    if (controller != nullptr)
        controller->release();
}

//==============================================================================
// The plug-in through JUCE's VST3 hosting, as a JUCE-based Windows host runs it.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    const auto description = JuceVst3Host::scan();
    if (!description.has_value())
        return {};
    return JuceVst3Host::createInstance (*description, EchoProbe::sampleRate, EchoProbe::blockSize);
}

EchoProbe::Figures measurePlugin (juce::AudioPluginInstance& plugin)
{
    EXPECT_TRUE (plugin.setBusesLayout (JuceVst3Host::stereoLayout()));

    plugin.prepareToPlay (EchoProbe::sampleRate, EchoProbe::blockSize);
    const auto values = EchoProbe::parameterValues();
    for (int i = 0; i < numParameters; ++i)
        plugin.getParameters()[i]->setValue (values[(size_t) i]);

    juce::AudioBuffer<float> buffer (2, EchoProbe::blockSize);
    juce::MidiBuffer midi;
    const auto figures = EchoProbe::measure (
        [&] (float* left, float* right, int numFrames)
        {
            buffer.copyFrom (0, 0, left, numFrames);
            buffer.copyFrom (1, 0, right, numFrames);
            plugin.processBlock (buffer, midi);
            std::memcpy (left, buffer.getReadPointer (0), sizeof (float) * (size_t) numFrames);
            std::memcpy (right, buffer.getReadPointer (1), sizeof (float) * (size_t) numFrames);
        });
    plugin.releaseResources();
    return figures;
}

EchoProbe::Figures measureEngine()
{
    TapeEngineHolder engine ((float) EchoProbe::sampleRate);
    const auto values = EchoProbe::parameterValues();
    for (int i = 0; i < numParameters; ++i)
        engine.setParameter (i, values[(size_t) i]);
    return EchoProbe::measure (
        [&] (float* left, float* right, int numFrames)
        {
            for (int i = 0; i < numFrames; ++i)
                engine.process (left + i, right + i);
        });
}

std::ostream& operator<< (std::ostream& out, const EchoProbe::Figures& figures)
{
    return out << "echo at " << figures.position << " frames, peak " << figures.peak << ", RMS "
               << figures.rms << ", dry " << figures.dry;
}

TEST (WindowsVst3Hosting, ImpulseEchoesWhereTheEnginePutsItAtTheLinuxLevel)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto heard = measurePlugin (*plugin);
    const auto predicted = measureEngine();

    EchoProbe::Figures onLinux;
    std::ifstream linuxFile (linuxFiguresPath);
    ASSERT_TRUE (linuxFile >> onLinux.position >> onLinux.rms >> onLinux.peak >> onLinux.dry)
        << "no Linux figures in " << linuxFiguresPath;

    std::cout << "plug-in on Windows: " << heard << "\n"
              << "engine on Windows:  " << predicted << "\n"
              << "engine on Linux:    " << onLinux << "\n";

    // The dry path is a gain of 1; the tape's hiss and hum ride on top of it at a low level.
    EXPECT_NEAR (heard.dry, EchoProbe::impulseLevel, 0.002f);

    // Every run draws its own speed wander (the engine seeds the C library's generator from the
    // clock, and Windows' and Linux' generators differ anyway): at full speed it moves the median
    // echo by up to about 10 frames and its level by well under one per cent on either platform;
    // the two platforms' C maths add no more than that.
    constexpr int positionTolerance = 30;
    constexpr float levelTolerance = 0.05f;

    ASSERT_GT (predicted.position, 0);
    EXPECT_NEAR (heard.position, predicted.position, positionTolerance);
    EXPECT_NEAR (heard.position, onLinux.position, positionTolerance);
    EXPECT_NEAR (heard.rms, predicted.rms, predicted.rms * levelTolerance);
    EXPECT_NEAR (heard.rms, onLinux.rms, onLinux.rms * levelTolerance);
}

} // namespace
