// The edit controller and the factory as a careless or hostile host calls them through the raw
// VST3 interfaces: indices outside every list, values no parameter can show, text that is not
// UTF-16, messages without attributes and a null interface id. Every call must come back with a
// result code: no crash, no write outside the host's buffers, no C++ exception through the
// interface (the test framework reports one that escapes). The sanitizer job runs this program
// under AddressSanitizer and UndefinedBehaviorSanitizer.
#include "RawVst3Suite.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Steinberg::Vst
{
DEF_CLASS_IID (IMessage)
DEF_CLASS_IID (IAttributeList)
DEF_CLASS_IID (IUnitInfo)
DEF_CLASS_IID (IHostApplication)
} // namespace Steinberg::Vst

namespace
{
using namespace Steinberg;
using Vst::ParamID;
using Vst::ParamValue;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

std::u16string toUtf16 (const std::string& text)
{
    return {text.begin(), text.end()};
}

// The SDK's characters are char16_t or, with some Windows compilers, wchar_t.
std::u16string fromTChars (const Vst::TChar* text)
{
    std::u16string result;
    for (; *text != 0; ++text)
        result += (char16_t) *text;
    return result;
}

// A host's message; its attribute list can be withheld, as a careless host's may be.
class Message final : public Vst::IMessage, public Vst::IAttributeList
{
public:
    Message (const char* messageId, bool hasAttributes)
        : id (messageId)
        , offersAttributes (hasAttributes)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IMessage::iid) ||
            FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<Vst::IMessage*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    FIDString PLUGIN_API getMessageID() override { return id; }
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return offersAttributes ? this : nullptr; }

    tresult PLUGIN_API setInt (AttrID, int64 value) override
    {
        intValue = value;
        return kResultOk;
    }
    tresult PLUGIN_API getInt (AttrID, int64& value) override
    {
        if (!intValue)
            return kResultFalse;
        value = *intValue;
        return kResultOk;
    }
    tresult PLUGIN_API setFloat (AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kResultFalse; }
    tresult PLUGIN_API getString (AttrID, Vst::TChar*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kResultFalse; }

    std::optional<int64> intValue;

private:
    FIDString id;
    bool offersAttributes;
};

// A host that hands out messages of its own, and connects the component and the controller
// through proxies of its own, as hosts do that keep the two apart. A proxy may also hold what it
// should pass on, to deliver it late.
class ProxyingHost final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** object) override
    {
        if (FUnknownPrivate::iidEqual (interfaceId, Vst::IHostApplication::iid) ||
            FUnknownPrivate::iidEqual (interfaceId, FUnknown::iid))
        {
            *object = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        name[0] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID classId, TUID, void** object) override
    {
        if (!FUnknownPrivate::iidEqual (classId, Vst::IMessage::iid))
        {
            *object = nullptr;
            return kNoInterface;
        }
        messages.push_back (std::make_unique<Message> (nullptr, true));
        *object = static_cast<Vst::IMessage*> (messages.back().get());
        return kResultOk;
    }

    class Proxy final : public Vst::IConnectionPoint
    {
    public:
        explicit Proxy (Vst::IConnectionPoint* destination)
            : target (destination)
        {
        }

        tresult PLUGIN_API queryInterface (const TUID, void** object) override
        {
            *object = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        tresult PLUGIN_API connect (IConnectionPoint*) override { return kResultOk; }
        tresult PLUGIN_API disconnect (IConnectionPoint*) override { return kResultOk; }

        tresult PLUGIN_API notify (Vst::IMessage* message) override
        {
            if (!holdsMessages)
                return target->notify (message);
            held.push_back (message);
            return kResultOk;
        }

        Vst::IConnectionPoint* target;
        bool holdsMessages = false;
        std::vector<Vst::IMessage*> held;
    };

private:
    std::vector<std::unique_ptr<Message>> messages;
};

class Vst3HostileController : public RawVst3Host::ModuleSuite
{
protected:
    void SetUp() override
    {
        component = std::make_unique<RawVst3Host::Component> (*module);
        host = std::make_unique<RawVst3Host::Controller> (*module, *component);
        controller = host->controller;

        for (int32 index = 0; index < controller->getParameterCount(); ++index)
        {
            Vst::ParameterInfo info{};
            ASSERT_EQ (controller->getParameterInfo (index, info), kResultOk);
            const auto title = fromTChars (info.title);
            if (title.rfind (u"MIDI CC ", 0) == 0)
                standIns.push_back (info.id);
            else
                ownParameters.push_back (info.id);
        }
        ASSERT_EQ (standIns.size(), 16u * 130u);
        ASSERT_GE (ownParameters.size(), 2u);
    }

    void TearDown() override
    {
        host.reset();
        component.reset();
    }

    // The plug-in's first parameter, its bypass (the last of its own), and the first and last of
    // the MIDI controllers' stand-ins.
    std::vector<ParamID> sampleParameters() const
    {
        return {ownParameters.front(), ownParameters.back(), standIns.front(), standIns.back()};
    }

    std::unique_ptr<RawVst3Host::Component> component;
    std::unique_ptr<RawVst3Host::Controller> host;
    Vst::IEditController* controller = nullptr;
    std::vector<ParamID> ownParameters, standIns;
};

TEST_F (Vst3HostileController, ParameterInfoOnlyForIndicesInTheList)
{
    const auto count = controller->getParameterCount();
    for (const auto index : {-1, INT_MIN, count, count + 1, INT_MAX})
    {
        SCOPED_TRACE (index);
        Vst::ParameterInfo info{};
        info.id = 12345;
        EXPECT_EQ (controller->getParameterInfo (index, info), kInvalidArgument);
        EXPECT_EQ (info.id, 12345u);
    }

    // A terminated controller has no parameters left, and says so.
    controller->terminate();
    EXPECT_EQ (controller->getParameterCount(), 0);
    for (const auto index : {0, 1, -1, count - 1})
    {
        Vst::ParameterInfo info{};
        EXPECT_EQ (controller->getParameterInfo (index, info), kInvalidArgument) << index;
    }
}

TEST_F (Vst3HostileController, UnitInfoOnlyForIndicesInTheList)
{
    void* object = nullptr;
    ASSERT_EQ (controller->queryInterface (Vst::IUnitInfo::iid, &object), kResultOk);
    auto* units = static_cast<Vst::IUnitInfo*> (object);

    const auto count = units->getUnitCount();
    for (const auto index : {-1, INT_MIN, count, INT_MAX})
    {
        Vst::UnitInfo info{};
        EXPECT_EQ (units->getUnitInfo (index, info), kResultFalse) << index;
    }
    units->release();
}

TEST_F (Vst3HostileController, ValueTextFitsTheHostsStringForAnyValue)
{
    // The host's String128 sits in a longer buffer whose tail must stay untouched. Values outside
    // 0 to 1 are shown as the nearest value the parameter has; NaN has none and is refused.
    constexpr Vst::TChar guard = 0x5A5A;
    const double values[] = {-infinity, -1e300, -1e200, -1.0,  -1e-300,  0.0, 0.5,
                             1.0,       2.0,    1e200,  1e300, infinity, nan};

    for (const auto id : sampleParameters())
    {
        for (const auto value : values)
        {
            SCOPED_TRACE ("parameter " + std::to_string (id) + ", value " + std::to_string (value));
            std::vector<Vst::TChar> buffer (128 + 256, guard);
            const auto result = controller->getParamStringByValue (id, value, buffer.data());
            EXPECT_TRUE (
                std::all_of (buffer.begin() + 128, buffer.end(), [&] (auto c) { return c == guard; }));

            if (std::isnan (value))
            {
                EXPECT_EQ (result, kInvalidArgument);
                continue;
            }

            ASSERT_EQ (result, kResultOk);
            const auto end = std::find (buffer.begin(), buffer.begin() + 128, 0);
            ASSERT_NE (end, buffer.begin() + 128) << "no terminator inside the String128";

            Vst::String128 held{};
            ASSERT_EQ (controller->getParamStringByValue (id, std::clamp (value, 0.0, 1.0), held), kResultOk);
            EXPECT_EQ (fromTChars (buffer.data()), fromTChars (held));
        }
    }
}

TEST_F (Vst3HostileController, TextThatIsNotUtf16IsRefused)
{
    // Unpaired surrogates: a high one alone, at the end, or before something else; a low one alone.
    const std::u16string broken[] = {
        {0xD800}, {u'0', u'.', u'5', 0xD800}, {0xD83D, u'5'},
        {0xDC00}, {u'1', 0xDFFF, u'0'},       {0xDBFF, 0xDBFF},
    };

    for (const auto id : sampleParameters())
    {
        for (const auto& text : broken)
        {
            SCOPED_TRACE ("parameter " + std::to_string (id) + ", text of " + std::to_string (text.size()));
            auto terminated = text;
            ParamValue value = 0.25;
            EXPECT_EQ (controller->getParamValueByString (
                           id, reinterpret_cast<Vst::TChar*> (terminated.data()), value),
                       kInvalidArgument);
            EXPECT_EQ (value, 0.25);
        }
    }
}

TEST_F (Vst3HostileController, ValuesFromTextAreHeldToTheRange)
{
    // A stand-in reads its value as a number; one outside 0 to 1 is held to it, and text that
    // names no number is refused.
    const struct
    {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"0.5", 0.5}, {"1e300", 1.0}, {"-7", 0.0}, {"inf", 1.0}, {"-inf", 0.0}, {"nan", {}}, {"knob", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto text = toUtf16 (c.text);
        ParamValue value = 0.25;
        const auto result = controller->getParamValueByString (
            standIns.front(), reinterpret_cast<Vst::TChar*> (text.data()), value);
        if (c.expected)
        {
            EXPECT_EQ (result, kResultOk);
            EXPECT_EQ (value, *c.expected);
        }
        else
        {
            EXPECT_NE (result, kResultOk);
            EXPECT_EQ (value, 0.25);
        }
    }
}

TEST_F (Vst3HostileController, NormalizedValuesAreHeldToTheRange)
{
    const struct
    {
        double value;
        tresult result;
        double held;
    } cases[] = {
        {nan, kInvalidArgument, 0.25}, {infinity, kResultOk, 1.0},  {1e300, kResultOk, 1.0},
        {2.0, kResultOk, 1.0},         {-infinity, kResultOk, 0.0}, {-1.0, kResultOk, 0.0},
        {0.75, kResultOk, 0.75},
    };

    for (const auto id : sampleParameters())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("parameter " + std::to_string (id) + ", value " + std::to_string (c.value));
            ASSERT_EQ (controller->setParamNormalized (id, 0.25), kResultOk);
            EXPECT_EQ (controller->setParamNormalized (id, c.value), c.result);
            EXPECT_EQ (controller->getParamNormalized (id), c.held);
        }
    }

    for (const auto& ids : {ownParameters, standIns})
    {
        for (const auto id : ids)
        {
            const auto value = controller->getParamNormalized (id);
            EXPECT_TRUE (value >= 0.0 && value <= 1.0) << "parameter " << id << " reports " << value;
        }
    }
}

TEST_F (Vst3HostileController, MidiControllerAssignmentsOnlyInsideTheTable)
{
    // Every channel and controller number a host may ask for names its own stand-in...
    std::set<ParamID> assigned;
    for (int16 channel = 0; channel < 16; ++channel)
    {
        for (int16 number = 0; number < Vst::kCountCtrlNumber; ++number)
        {
            ParamID id = 0;
            ASSERT_EQ (host->midiMapping->getMidiControllerAssignment (0, channel, number, id), kResultOk);
            assigned.insert (id);
        }
    }
    EXPECT_EQ (assigned, std::set<ParamID> (standIns.begin(), standIns.end()));

    // ...and any other is refused, without an id.
    const std::pair<int16, int16> outside[] = {{16, 0}, {-1, 0},    {32767, 0},  {-32768, 0},    {0, 130},
                                               {0, -1}, {0, 32767}, {0, -32768}, {32767, 32767}, {-1, -1}};
    for (const auto& [channel, number] : outside)
    {
        SCOPED_TRACE ("channel " + std::to_string (channel) + ", controller " + std::to_string (number));
        ParamID id = 12345;
        EXPECT_EQ (host->midiMapping->getMidiControllerAssignment (0, channel, number, id), kInvalidArgument);
        EXPECT_EQ (id, 12345u);
    }
}

TEST_F (Vst3HostileController, FactoryClassInfoOnlyForIndicesInTheList)
{
    auto* factory = module->factory;
    void* object = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory3::iid, &object), kResultOk);
    auto* factory3 = static_cast<IPluginFactory3*> (object);

    const auto count = factory->countClasses();
    for (const auto index : {-1, INT_MIN, count, count + 1, INT_MAX})
    {
        SCOPED_TRACE (index);
        PClassInfo info{};
        PClassInfo2 info2{};
        PClassInfoW infoW{};
        EXPECT_EQ (factory->getClassInfo (index, &info), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfo2 (index, &info2), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfoUnicode (index, &infoW), kInvalidArgument);
    }
    factory3->release();
}

TEST_F (Vst3HostileController, CreateInstanceWithoutAnInterfaceIdCreatesNothing)
{
    void* object = &object;
    EXPECT_EQ (module->factory->createInstance (module->componentClass, nullptr, &object), kInvalidArgument);
    EXPECT_EQ (object, nullptr);

    object = &object;
    EXPECT_EQ (module->factory->createInstance (nullptr, Vst::IComponent::iid, &object), kInvalidArgument);
    EXPECT_EQ (object, nullptr);

    EXPECT_EQ (module->factory->createInstance (module->componentClass, Vst::IComponent::iid, nullptr),
               kInvalidArgument);
}

TEST_F (Vst3HostileController, MessagesWithoutAttributesOrBeforeConnectingDoNothing)
{
    // A fresh pair, not yet connected: the component must not take an address from a message it
    // did not get from a controller of its own.
    host.reset();
    RawVst3Host::Controller unconnected (*module, *component, false);
    int hostObject = 0;
    const auto notAController = (int64) reinterpret_cast<intptr_t> (&hostObject);

    const auto sendAll = [&]
    {
        for (auto* point : {unconnected.componentPoint, unconnected.controllerPoint})
        {
            point->notify (nullptr);
            for (const char* id : {(const char*) nullptr, "TextMessage", "JuceVST3EditController", "other"})
            {
                Message bare (id, false);
                point->notify (&bare);

                for (const int64 value : {int64{0}, int64{1}, notAController, int64{-1}})
                {
                    Message forged (id, true);
                    forged.intValue = value;
                    point->notify (&forged);
                }
            }
        }
    };

    sendAll();
    EXPECT_EQ (unconnected.controller->getParameterCount(), 0);

    // The pair still connects, and goes on working after the same messages.
    unconnected.connect();
    EXPECT_EQ (unconnected.controller->getParameterCount(), (int32) (ownParameters.size() + standIns.size()));
    sendAll();
    EXPECT_EQ (unconnected.controller->setParamNormalized (ownParameters.front(), 0.5), kResultOk);
    EXPECT_EQ (unconnected.controller->getParamNormalized (ownParameters.front()), 0.5);
}

TEST_F (Vst3HostileController, ControllerReachesItsComponentThroughHostProxiesOnlyWhileItExists)
{
    host.reset();
    const auto parameterCount = (int32) (ownParameters.size() + standIns.size());
    ProxyingHost application;
    TUID controllerClass{};
    component->component->getControllerClassId (controllerClass);
    void* object = nullptr;
    ASSERT_EQ (component->component->queryInterface (Vst::IConnectionPoint::iid, &object), kResultOk);
    auto* componentPoint = static_cast<Vst::IConnectionPoint*> (object);

    // A controller of the host's own, connected to the component through the host's proxies;
    // whatever the proxy held is delivered once the controller is gone.
    const auto connectThroughProxies = [&] (bool deliverLate, auto&& whileConnected)
    {
        void* created = nullptr;
        ASSERT_EQ (module->factory->createInstance (controllerClass, Vst::IEditController::iid, &created),
                   kResultOk);
        auto* editController = static_cast<Vst::IEditController*> (created);
        editController->initialize (&application);
        ASSERT_EQ (editController->queryInterface (Vst::IConnectionPoint::iid, &created), kResultOk);
        auto* controllerPoint = static_cast<Vst::IConnectionPoint*> (created);

        ProxyingHost::Proxy toComponent (componentPoint), toController (controllerPoint);
        toComponent.holdsMessages = deliverLate;
        componentPoint->connect (&toController);
        controllerPoint->connect (&toComponent);
        whileConnected (*editController);
        controllerPoint->disconnect (&toComponent);
        componentPoint->disconnect (&toController);

        controllerPoint->release();
        editController->terminate();
        editController->release();

        // The controller is gone now; a message still held names it.
        for (auto* message : toComponent.held)
            componentPoint->notify (message);
    };

    connectThroughProxies (false, [&] (Vst::IEditController& connected)
                           { EXPECT_EQ (connected.getParameterCount(), parameterCount); });
    connectThroughProxies (true, [&] (Vst::IEditController& waiting)
                           { EXPECT_EQ (waiting.getParameterCount(), 0); });

    // The component took nothing from the late message, and connects as before.
    RawVst3Host::Controller direct (*module, *component);
    EXPECT_EQ (direct.controller->getParameterCount(), parameterCount);
    EXPECT_EQ (direct.controller->setParamNormalized (ownParameters.front(), 0.5), kResultOk);
    EXPECT_EQ (direct.controller->getParamNormalized (ownParameters.front()), 0.5);
    componentPoint->release();
}
} // namespace
