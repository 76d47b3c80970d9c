// Loads the built plug-in the way a VST3 host does, through the module's own C interface and the
// factory's COM-style interfaces, without JUCE on this side, and checks what a host sees before
// it creates anything: exports, factory and class information, and the class ids byte for byte.
#include "Vst3FactoryChecks.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using namespace Steinberg;
using Vst3FactoryChecks::bytesOf;
using Vst3FactoryChecks::fromUtf16;

using GetFactoryFunction = IPluginFactory*(PLUGIN_API*) ();
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();

// These fill the third and fourth words of every class id below, so each id's last eight bytes are
// the same in both byte orders.
constexpr uint32_t manufacturerCode = 0x4E757630; // "Nuv0"
constexpr uint32_t pluginCode = 0x54505834;       // "TPX4"

// One class id given two ways: its first two words, and the sixteen bytes each platform's TUID
// holds for them. Its third and fourth words are manufacturerCode and pluginCode.
struct ClassIdCase
{
    const char* what;
    uint32_t word1, word2;
    std::array<uint8_t, 16> linuxBytes;   // each word big-endian
    // Word2 0x9182FAEB is stored as 82 91 EB FA. Word1 is reversed as a whole, word2 as two 16-bit
    // halves, and the last eight bytes keep the Linux order.
    std::array<uint8_t, 16> windowsBytes; // the COM-compatible order
};

const ClassIdCase componentId{
    "audio component",
    0xABCDEF01,
    0x9182FAEB,
    {0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34},
    {0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34}};

const ClassIdCase controllerId{
    "edit controller",
    0xABCDEF01,
    0x1234ABCD,
    {0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34},
    {0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34}};

// The interface through which the controller reaches the component's processor.
const ClassIdCase privateProcessorId{
    "private processor interface",
    0x0101ABAB,
    0xABCDEF01,
    {0x01, 0x01, 0xAB, 0xAB, 0xAB, 0xCD, 0xEF, 0x01, 0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34},
    {0xAB, 0xAB, 0x01, 0x01, 0xCD, 0xAB, 0x01, 0xEF, 0x4E, 0x75, 0x76, 0x30, 0x54, 0x50, 0x58, 0x34}};

// COM_COMPATIBLE chooses at compile time the order this build's SDK uses, so the tests compare
// against the bytes the factory of this platform reports.
const std::array<uint8_t, 16>& platformBytes (const ClassIdCase& id)
{
#if COM_COMPATIBLE
    return id.windowsBytes;
#else
    return id.linuxBytes;
#endif
}

// TUID is a sixteen-byte array, so it is filled in place through the pointer the parameter decays
// to.
void toTuid (const std::array<uint8_t, 16>& bytes, TUID tuid)
{
    std::memcpy (tuid, bytes.data(), bytes.size());
}

// Builds the quoted keys and values searched for in the module information text.
std::string inQuotes (const std::string& text)
{
    return "\"" + text + "\"";
}

// The sub-category text "A|B" as the module information's list ["A", "B"].
std::string asJsonList (const std::string& categories)
{
    std::string list = "[";
    std::istringstream stream (categories);
    std::string item;
    // "Fx|Delay" gives ["Fx", "Delay"]. The separator goes in only once the list holds more than
    // its bracket, so the first item gets none. An empty text gives [].
    while (std::getline (stream, item, '|'))
        list += (list.size() > 1 ? ", " : "") + inQuotes (item);
    return list + "]";
}

std::string readFile (const std::string& path)
{
    // A missing or unreadable file yields an empty string, which the caller asserts against.
    std::ifstream file (path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

class Vst3Module : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The library is opened once for the whole suite. RTLD_NOW resolves every symbol at load,
        // so an unresolved dependency fails here rather than inside a test.
        handle = dlopen (QUORVEL_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit"));
        getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_NE (moduleExit, nullptr);
        ASSERT_NE (getFactory, nullptr);
        // ModuleEntry receives the library handle and must answer true before any factory is
        // requested. TearDownTestSuite pairs it with ModuleExit.
        ASSERT_TRUE (moduleEntry (handle));
    }

    static void TearDownTestSuite()
    {
        // If the library never loaded, there is nothing to exit or close.
        if (handle == nullptr)
            return;

        // ModuleExit runs before dlclose, while the module's code is still mapped.
        EXPECT_TRUE (moduleExit());
        EXPECT_EQ (dlclose (handle), 0) << dlerror();
        handle = nullptr;
    }

    // Takes one reference for the test and hands it back at the end.
    struct FactoryReference
    {
        // Each GetPluginFactory call hands out one counted reference, as the reference-count test
        // shows, and the destructor returns it.
        FactoryReference()
            : factory (getFactory())
        {
        }
        ~FactoryReference()
        {
            if (factory != nullptr)
                factory->release();
        }
        IPluginFactory* operator->() const { return factory; }

        template <typename Interface>
        Interface* query() const
        {
            // On success queryInterface adds a reference of its own, which the caller must release
            // separately, as the module information test does with factory2.
            void* result = nullptr;
            if (factory->queryInterface (Interface::iid, &result) != kResultOk)
                return nullptr;
            return static_cast<Interface*> (result);
        }

        IPluginFactory* factory;
    };

    // Shared by every test of the suite, set in SetUpTestSuite and cleared after dlclose.
    static inline void* handle = nullptr;
    static inline ModuleEntryFunction moduleEntry = nullptr;
    static inline ModuleExitFunction moduleExit = nullptr;
    static inline GetFactoryFunction getFactory = nullptr;
};

// A Linux host looks up only the first three symbols. The other platform's pair of entry points
// must not be exported.
TEST_F (Vst3Module, ExportsTheLinuxModuleInterfaceAndNotTheWindowsOne)
{
    EXPECT_NE (dlsym (handle, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleExit"), nullptr);
    EXPECT_EQ (dlsym (handle, "InitDll"), nullptr);
    EXPECT_EQ (dlsym (handle, "ExitDll"), nullptr);
}

TEST_F (Vst3Module, FactoryInformation)
{
    FactoryReference factory;
    ASSERT_NE (factory.factory, nullptr);
    Vst3FactoryChecks::expectFactoryInformation (*factory.factory);
}

TEST_F (Vst3Module, ClassInformationInRegistrationOrder)
{
    FactoryReference factory;
    ASSERT_NE (factory.factory, nullptr);
    Vst3FactoryChecks::expectClassInformationInRegistrationOrder (
        *factory.factory, platformBytes (componentId), platformBytes (controllerId));
}

TEST_F (Vst3Module, FactoryIsOneSharedObjectCountingItsReferences)
{
    // Both calls return the same object, and each call holds a reference, so the count is two
    // before addRef.
    IPluginFactory* first = getFactory();
    IPluginFactory* second = getFactory();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);

    // addRef and release answer the new count: two references are out now.
    EXPECT_EQ (first->addRef(), 3u);
    EXPECT_EQ (first->release(), 2u);
    EXPECT_EQ (second->countClasses(), 2);

    PClassInfo info{};
    ASSERT_EQ (second->getClassInfo (0, &info), kResultOk);
    EXPECT_STREQ (info.category, "Audio Module Class");

    EXPECT_EQ (second->release(), 1u);
    // Dropping the count to zero frees the factory, so the next GetPluginFactory call must build a
    // new one.
    EXPECT_EQ (first->release(), 0u);

    // Once the last reference is gone a new factory is made, listing the same two classes once.
    FactoryReference again;
    ASSERT_NE (again.factory, nullptr);
    EXPECT_EQ (again->countClasses(), 2);
    ASSERT_EQ (again->getClassInfo (1, &info), kResultOk);
    EXPECT_STREQ (info.category, "Component Controller Class");
}

TEST_F (Vst3Module, ClassIdWordsAndPlatformByteOrder)
{
    // Each id is read back into four words from this platform's bytes, then rebuilt with
    // INLINE_UID. Both directions must match the table.
    for (const auto* id : {&componentId, &controllerId, &privateProcessorId})
    {
        SCOPED_TRACE (id->what);

        TUID tuid;
        toTuid (platformBytes (*id), tuid);
        uint32 words[4]{};
        FUID::fromTUID (tuid).to4Int (words[0], words[1], words[2], words[3]);
        EXPECT_EQ (words[0], id->word1);
        EXPECT_EQ (words[1], id->word2);
        EXPECT_EQ (words[2], manufacturerCode);
        EXPECT_EQ (words[3], pluginCode);

        // The SDK of this platform lays the four words out exactly so.
        const TUID inlined = INLINE_UID (id->word1, id->word2, manufacturerCode, pluginCode);
        EXPECT_EQ (bytesOf (inlined), platformBytes (*id));
    }

    // The last eight bytes are the two codes as text, whatever the platform.
    EXPECT_EQ (std::memcmp (componentId.linuxBytes.data() + 8, "Nuv0TPX4", 8), 0);
    EXPECT_EQ (std::memcmp (componentId.windowsBytes.data() + 8, "Nuv0TPX4", 8), 0);
}

TEST_F (Vst3Module, ComponentOffersThePrivateProcessorInterfaceAndControllerIsCreatable)
{
    FactoryReference factory;

    TUID component;
    toTuid (platformBytes (componentId), component);
    void* object = nullptr;
    // Creating the component asks for IComponent directly, so object already carries the reference
    // released at the end.
    ASSERT_EQ (factory->createInstance (component, Vst::IComponent::iid, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    auto* audioComponent = static_cast<Vst::IComponent*> (object);

    TUID privateInterface;
    toTuid (platformBytes (privateProcessorId), privateInterface);
    void* processor = nullptr;
    EXPECT_EQ (audioComponent->queryInterface (privateInterface, &processor), kResultOk);
    ASSERT_NE (processor, nullptr);
    // Releases the reference the successful queryInterface added.
    static_cast<FUnknown*> (processor)->release();

    // The same words in the other platform's byte order name no interface.
    TUID swapped;
#if COM_COMPATIBLE
    toTuid (privateProcessorId.linuxBytes, swapped);
#else
    toTuid (privateProcessorId.windowsBytes, swapped);
#endif
    void* none = nullptr;
    // A failed query must also leave the out pointer null, so a host cannot mistake it for an
    // interface.
    EXPECT_NE (audioComponent->queryInterface (swapped, &none), kResultOk);
    EXPECT_EQ (none, nullptr);

    TUID controllerClass;
    // Fills the TUID with the edit controller's class id. The same factory then creates the
    // controller from it, linking the two classes.
    audioComponent->getControllerClassId (controllerClass);
    EXPECT_EQ (bytesOf (controllerClass), platformBytes (controllerId));
    audioComponent->release();

    void* controller = nullptr;
    ASSERT_EQ (factory->createInstance (controllerClass, Vst::IEditController::iid, &controller), kResultOk);
    ASSERT_NE (controller, nullptr);
    static_cast<Vst::IEditController*> (controller)->release();
}

TEST_F (Vst3Module, ComponentBusesBeforeTheHostSetsThemUp)
{
    FactoryReference factory;
    TUID component;
    toTuid (platformBytes (componentId), component);
    void* object = nullptr;
    ASSERT_EQ (factory->createInstance (component, Vst::IComponent::iid, &object), kResultOk);
    auto* audioComponent = static_cast<Vst::IComponent*> (object);
    // Buses are only reported after initialize. Here it is given a null host context.
    ASSERT_EQ (audioComponent->initialize (nullptr), kResultOk);

    // One audio bus each way, set to the first preferred layout, one input and one output
    // channel; one MIDI bus each way with all sixteen channels.
    const struct
    {
        Vst::MediaType type;
        Vst::BusDirection direction;
        int32 channels;
        const char* name;
    } buses[] = {
        {Vst::kAudio, Vst::kInput, 1, nullptr},
        {Vst::kAudio, Vst::kOutput, 1, nullptr},
        {Vst::kEvent, Vst::kInput, 16, "MIDI Input"},
        {Vst::kEvent, Vst::kOutput, 16, "MIDI Output"},
    };

    for (const auto& bus : buses)
    {
        SCOPED_TRACE (std::to_string (bus.type) + "/" + std::to_string (bus.direction));
        // Each type and direction has exactly one bus, at index 0.
        EXPECT_EQ (audioComponent->getBusCount (bus.type, bus.direction), 1);

        Vst::BusInfo info{};
        ASSERT_EQ (audioComponent->getBusInfo (bus.type, bus.direction, 0, info), kResultOk);
        EXPECT_EQ (info.channelCount, bus.channels);
        EXPECT_EQ (info.busType, Vst::kMain);
        // Audio bus names are not checked; only the MIDI buses have expected names.
        if (bus.name != nullptr)
        {
            EXPECT_EQ (fromUtf16 (info.name), bus.name);
        }
    }

    EXPECT_EQ (audioComponent->terminate(), kResultOk);
    audioComponent->release();
}

TEST_F (Vst3Module, ModuleInformationFileMatchesTheFactory)
{
    // The library lies in Contents/<architecture>/; the module information in Contents/Resources/.
    std::string library (QUORVEL_VST3_BINARY);
    // For ".../X.vst3/Contents/x86_64-linux/X.so" the inner rfind finds the slash before "X.so"
    // and the outer one the slash before "x86_64-linux", so contents ends at ".../Contents".
    const auto contents = library.substr (0, library.rfind ('/', library.rfind ('/') - 1));
    const auto json = readFile (contents + "/Resources/moduleinfo.json");
    ASSERT_FALSE (json.empty()) << contents;

    FactoryReference factory;
    PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"Vendor", info.vendor},
          {"URL", info.url},
          {"E-Mail", info.email},
          {"Unicode", (info.flags & PFactoryInfo::kUnicode) != 0 ? "true" : "false"}})
    {
        // Only the Unicode flag is a bare JSON true or false. Every other value is quoted, so
        // Vendor V is looked for as "Vendor": "V".
        const auto expected = inQuotes (key) + ": " + (key == "Unicode" ? value : inQuotes (value));
        EXPECT_NE (json.find (expected), std::string::npos) << expected;
    }

    // The second factory interface supplies version, SDK version, sub-categories and flags, which
    // PClassInfo lacks.
    auto* factory2 = factory.query<IPluginFactory2>();
    ASSERT_NE (factory2, nullptr);
    size_t previousClass = 0;

    for (int32 index = 0; index < factory->countClasses(); ++index)
    {
        PClassInfo2 classInfo{};
        ASSERT_EQ (factory2->getClassInfo2 (index, &classInfo), kResultOk);
        char8 cid[33]{};
        // toString writes 32 hex characters and a terminator, hence 33.
        FUID::fromTUID (classInfo.cid).toString (cid);

        // Classes are listed in the factory's order, each with its fields after its id.
        const auto at = json.find (inQuotes ("CID") + ": " + inQuotes (cid));
        ASSERT_NE (at, std::string::npos) << cid;
        // Each class's id must lie after the previous one, so the file lists classes in the
        // factory's index order.
        EXPECT_GT (at, previousClass);
        previousClass = at;

        const auto next = json.find ("\"CID\"", at + 1);
        // The entry runs to the next "CID" key, or to the end of the text for the last class, so
        // each field is looked for only within its own class.
        const auto entry = json.substr (at, next == std::string::npos ? std::string::npos : next - at);
        for (const auto& expected :
             {inQuotes ("Category") + ": " + inQuotes (classInfo.category),
              inQuotes ("Name") + ": " + inQuotes (classInfo.name),
              inQuotes ("Vendor") + ": " + inQuotes (classInfo.vendor),
              inQuotes ("Version") + ": " + inQuotes (classInfo.version),
              inQuotes ("SDKVersion") + ": " + inQuotes (classInfo.sdkVersion),
              inQuotes ("Sub Categories") + ": " + asJsonList (classInfo.subCategories),
              inQuotes ("Class Flags") + ": " + std::to_string (classInfo.classFlags),
              inQuotes ("Cardinality") + ": " + std::to_string (classInfo.cardinality)})
            EXPECT_NE (entry.find (expected), std::string::npos) << cid << ": " << expected;
    }

    // Returns the reference that query added; the factory reference itself is released when
    // factory leaves scope.
    factory2->release();
}

} // namespace
