/*
 * Checks the processor's parameter list against a local table of ids, names and defaults, in row
 * order. It also checks the fixed flags each parameter reports to the host, how text becomes a
 * value, and exact id lookup. The remaining tests cover how setValue clamps a value, refuses
 * values that are not finite and passes what it stores to the engine. Tests that read engine
 * targets call prepareToPlay first, since that step applies every parameter to the engine, and
 * they reach the engine through ProcessorTestAccess.
 */
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Controller value 64 of 127 as a fraction; the first test pins its float value, so later
// EXPECT_EQ comparisons against it are exact.
constexpr float knobDefault = 64.0f / 127.0f;

struct RowExpectation
{
    const char* id;
    const char* name;
    float defaultValue;
};

// Rows must follow parameterDefinitions index for index; more initialisers than numParameters do
// not compile.
const RowExpectation rows[numParameters] = {
    {"pot_inl", "Input Left", 1.0f},    {"pot_inr", "Input Right", 1.0f},  {"pot_swl", "Swell", knobDefault},
    {"btn_rpt", "Repeat", knobDefault}, {"btn_ton", "Tone", 1.0f},         {"btn_spd", "Speed", knobDefault},
    {"btn_hd1", "Head 1", 0.0f},        {"btn_hd2", "Head 2", 0.0f},       {"btn_hd3", "Head 3", 1.0f},
    {"btn_tnd", "Tone Defeat", 0.0f},   {"btn_tog", "Delay On/Off", 1.0f},
};
} // namespace

TEST (ParameterTable, SwellDefaultIsSixtyFourOver127InSinglePrecision)
{
    // Widening to double shows the value after rounding to float, not the exact quotient 64/127.
    EXPECT_EQ ((double) knobDefault, 0.50393700599670410);
}

TEST (Parameters, AreBuiltFromTheTableInRowOrder)
{
    QuorvelAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ (hostParameters.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (rows[i].id);
        auto* parameter = processor.parameters[(size_t) i];
        // Pointer equality shows the host list and processor.parameters hold the same objects in
        // the same order.
        EXPECT_EQ (hostParameters[i], parameter);
        EXPECT_EQ (parameter->getParameterIndex(), i);
        EXPECT_STREQ (parameterDefinitions[i].id, rows[i].id);
        EXPECT_STREQ (parameterDefinitions[i].group, "dly_prm");
        EXPECT_EQ (parameter->getName (4), rows[i].name); // the length limit is ignored
        EXPECT_EQ (parameter->getDefaultValue(), rows[i].defaultValue);
        EXPECT_EQ (parameter->getValue(), rows[i].defaultValue);
        // Only the first six rows (both inputs, swell, repeat, tone, speed) have 127 steps; the
        // switches have a maximum of 1.
        EXPECT_EQ (parameter->maxValue, i < 6 ? 127 : 1);
    }
}

TEST (Parameters, PresentThemselvesAsContinuousUnlabelledMetaParameters)
{
    QuorvelAudioProcessor processor;

    for (auto* parameter : processor.parameters)
    {
        // The largest int, which marks the parameter as continuous rather than stepped.
        EXPECT_EQ (parameter->getNumSteps(), 2147483647);
        EXPECT_FALSE (parameter->isDiscrete());
        EXPECT_FALSE (parameter->isBoolean());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_TRUE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_TRUE (parameter->getAllValueStrings().isEmpty());
    }

    auto* tone = processor.parameters[Parameter::tone];
    // Two decimals whatever the length limit: 0.5 gives "0.50", and tone's default of 1 gives
    // "1.00".
    EXPECT_EQ (tone->getText (0.5f, 100), "0.50");
    EXPECT_EQ (tone->getCurrentValueAsText(), "1.00");
}

TEST (Parameters, ValueForTextIsTheNumberUnscaledWithinTheRange)
{
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        {"0.25", 0.25f},
        {"64", 1.0f}, // not divided by 127
        {"", 0.0f},
        {"abc", 0.0f},
        {"-0.5", 0.0f},
        {" 2.5e-1x", 0.25f},
        {"1e-0000000000000000002", 0.01f},
        {"1.5", 1.0f},
        // Exponents too long for JUCE's reader still give the value they stand for.
        {"1e99999999999", 1.0f},
        {"-3.5E+12345678901234", 0.0f},
        {"7e-99999999999", 0.0f},
    };

    QuorvelAudioProcessor processor;

    // The text is read as a plain number and clamped to [0, 1]: "64" gives 1, not 64/127, and
    // "-0.5" gives 0. Leading spaces and trailing junk are skipped, so " 2.5e-1x" gives 0.25.
    for (const auto& c : cases)
        EXPECT_EQ (processor.parameters[Parameter::swell]->getValueForText (c.text), c.expected) << c.text;
}

TEST (Parameters, FindParameterIndexComparesIdsExactly)
{
    const struct
    {
        const char* id;
        int expected;
    } cases[] = {{"pot_inl", 0}, {"btn_spd", 5},  {"btn_tog", 10}, {"POT_INL", -1},  {"BTN_TOG", -1},
                 {"", -1},       {"dly_prm", -1}, {"Tone", -1},    {"pot_inl ", -1}, {"pot_in", -1}};

    // Matching is case-sensitive and needs the whole id: the group id "dly_prm", the display name
    // "Tone" and "pot_inl " with a trailing space all give -1.
    for (const auto& c : cases)
        EXPECT_EQ (QuorvelAudioProcessor::findParameterIndex (c.id), c.expected) << c.id;
}

TEST (Parameters, SetValueStoresWithinTheRangeAndAppliesToTheEngine)
{
    QuorvelAudioProcessor processor;
    // Preparing applies every parameter, so each target below starts from a parameter value rather
    // than the engine's construction value.
    processor.prepareToPlay (44100.0, 512);
    auto& engine = ProcessorTestAccess::engine (processor);

    const struct
    {
        Parameter::Index index;
        float value, stored, target;
    } cases[] = {
        {Parameter::repeat, 0.5f, 0.5f, 0.25f},
        {Parameter::repeat, 1.5f, 1.0f, 1.0f},
        {Parameter::repeat, -1.0e30f, 0.0f, 0.0f},
        {Parameter::repeat, 3.0e38f, 1.0f, 1.0f},
        {Parameter::inputLeft, -0.2f, 0.0f, 0.0f},
        {Parameter::inputLeft, 5.0f, 1.0f, 1.0f},
        {Parameter::inputLeft, 1.0e-40f, 1.0e-40f, 1.0e-40f},
        {Parameter::inputLeft, 0.99999994f, 0.99999994f, 0.99999994f},
    };

    // Repeat's target is the stored value squared (0.5 gives 0.25), while inputLeft passes through
    // unchanged. Stored values are clamped to [0, 1], and a denormal such as 1e-40 survives
    // untouched.
    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters[(size_t) c.index];
        parameter->setValue (c.value);
        EXPECT_EQ (parameter->getValue(), c.stored) << c.value;
        EXPECT_EQ (c.index == Parameter::repeat ? engine.getTargets().repeat : engine.getTargets().inputLeft,
                   c.target)
            << c.value;
    }

    // -0 is stored as 0, so that a state never holds "-0.0".
    processor.parameters[Parameter::inputLeft]->setValue (-0.0f);
    EXPECT_FALSE (std::signbit (processor.parameters[Parameter::inputLeft]->getValue()));

    // Setting the same value again applies it again.
    processor.parameters[Parameter::inputLeft]->setValue (0.2f);
    // Moving the engine directly to 0.7 and then setting 0.2 a second time shows that setValue
    // does not skip a value equal to the stored one.
    engine.setInputLeft (0.7f);
    processor.parameters[Parameter::inputLeft]->setValue (0.2f);
    EXPECT_EQ (engine.getTargets().inputLeft, 0.2f);
}

TEST (Parameters, NonFiniteValuesAreRefusedAndNeverReachTheEngine)
{
    const float badValues[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};

    QuorvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& engine = ProcessorTestAccess::engine (processor);
    processor.parameters[Parameter::swell]->setValue (0.5f);

    for (float bad : badValues)
    {
        processor.parameters[Parameter::swell]->setValue (bad);
        EXPECT_EQ (processor.parameters[Parameter::swell]->getValue(), 0.5f);
        // Swell's target is 0.9 times its value, so 0.5 gives 0.45, and each refused value leaves
        // both the stored value and the target there.
        EXPECT_EQ (engine.getTargets().echoLevel, 0.5f * 0.9f);
    }
}
