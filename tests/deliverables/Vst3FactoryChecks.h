// What a VST3 host reads from the plug-in's factory before it creates anything: the factory's
// information and each class's information through all three factory interfaces. The module tests
// of every platform share these checks; they differ only in the byte order of the class ids, which
// each passes in as that platform's SDK lays them out.
#pragma once

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace Vst3FactoryChecks
{
using ClassIdBytes = std::array<uint8_t, 16>;

inline ClassIdBytes bytesOf (const Steinberg::TUID tuid)
{
    ClassIdBytes bytes{};
    std::memcpy (bytes.data(), tuid, bytes.size());
    return bytes;
}

inline std::string fromUtf16 (const Steinberg::char16* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += *text < 0x80 ? static_cast<char> (*text) : '?';
    return result;
}

template <typename Interface>
Interface* query (Steinberg::IPluginFactory& factory, const Steinberg::TUID iid)
{
    void* result = nullptr;
    return factory.queryInterface (iid, &result) == Steinberg::kResultOk ? static_cast<Interface*> (result)
                                                                         : nullptr;
}

inline void expectFactoryInformation (Steinberg::IPluginFactory& factory)
{
    using namespace Steinberg;

    PFactoryInfo info{};
    // The factory must write every terminator itself. (Through void*: the SDK's struct has
    // constructors, but it is plain bytes to a host.)
    std::memset (static_cast<void*> (&info), 0x55, sizeof (info));
    ASSERT_EQ (factory.getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Harrowdene");
    EXPECT_STREQ (info.url, "www.example.com");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

// The audio component first, then its edit controller, and nothing after them. Indices outside
// the list are the hostile controller test's concern.
inline void expectClassInformationInRegistrationOrder (Steinberg::IPluginFactory& factory,
                                                       const ClassIdBytes& componentId,
                                                       const ClassIdBytes& controllerId)
{
    using namespace Steinberg;

    ASSERT_EQ (factory.countClasses(), 2);

    auto* const factory2 = query<IPluginFactory2> (factory, IPluginFactory2_iid);
    auto* const factory3 = query<IPluginFactory3> (factory, IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    struct Expected
    {
        const ClassIdBytes& id;
        const char* category;
    };
    const Expected expected[] = {{componentId, "Audio Module Class"},
                                 {controllerId, "Component Controller Class"}};

    for (int32 index = 0; index < 2; ++index)
    {
        SCOPED_TRACE (expected[index].category);

        PClassInfo info{};
        ASSERT_EQ (factory.getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), expected[index].id);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.category, expected[index].category);
        EXPECT_STREQ (info.name, "Quorvel");

        PClassInfo2 info2{};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (bytesOf (info2.cid), expected[index].id);
        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info2.category, expected[index].category);
        EXPECT_STREQ (info2.name, "Quorvel");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, "Fx|Delay|Mono|Stereo");
        EXPECT_STREQ (info2.vendor, "Harrowdene");
        EXPECT_STREQ (info2.version, "1.0.0");
        // The SDK that the framework carries names itself here, so this follows that SDK.
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);

        PClassInfoW infoW{};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (bytesOf (infoW.cid), expected[index].id);
        EXPECT_EQ (infoW.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (infoW.category, expected[index].category);
        EXPECT_EQ (fromUtf16 (infoW.name), "Quorvel");
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_STREQ (infoW.subCategories, "Fx|Delay|Mono|Stereo");
        EXPECT_EQ (fromUtf16 (infoW.vendor), "Harrowdene");
        EXPECT_EQ (fromUtf16 (infoW.version), "1.0.0");
        EXPECT_EQ (fromUtf16 (infoW.sdkVersion), kVstVersionString);
    }

    factory3->release();
    factory2->release();
}
} // namespace Vst3FactoryChecks
