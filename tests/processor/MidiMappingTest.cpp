/*
 * Tests how QuorvelAudioProcessor maps MIDI control changes onto its parameters. The fixture
 * listens to the processor and records the index and value of every host notification, and
 * values() snapshots all parameter values in index order, so a test can compare them before and
 * after. A controller message is checked against each entry of the mapping table (controller,
 * channel, range low, range high): channel 0 answers any channel, and the value's place in the
 * range becomes a step from 0 to 127, divided by 127. Other message types, unmapped controllers,
 * truncated messages and anything arriving while busy leave every parameter and the host
 * untouched.
 */
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the host notifications that parameter changes send through the processor. */
struct NotificationCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float value) override
    {
        indices.push_back (parameterIndex);
        values.push_back (value);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<int> indices;
    std::vector<float> values;
};

struct MidiMapping : ::testing::Test
{
    // The listener is registered for the fixture's whole life, and it is removed in the destructor
    // body while both members still exist.
    MidiMapping() { processor.addListener (&counter); }
    ~MidiMapping() override { processor.removeListener (&counter); }

    std::vector<float> values() const
    {
        std::vector<float> result;
        for (auto* parameter : processor.parameters)
            result.push_back (parameter->getValue());
        return result;
    }

    QuorvelAudioProcessor processor;
    NotificationCounter counter;
};
} // namespace

TEST_F (MidiMapping, ControllerValuesScaleOntoTheirParameters)
{
    const struct
    {
        int channel, controller, value;
        Parameter::Index index;
        float expected;
    } cases[] = {
        {5, 7, 127, Parameter::swell, 1.0f},    {1, 7, 64, Parameter::swell, 64.0f / 127.0f},
        {16, 7, 0, Parameter::swell, 0.0f},     {1, 12, 1, Parameter::head1, 1.0f / 127.0f},
        {1, 12, 0, Parameter::head1, 0.0f},     {3, 8, 100, Parameter::inputLeft, 100.0f / 127.0f},
        {9, 16, 127, Parameter::delayOn, 1.0f}, {2, 93, 33, Parameter::tone, 33.0f / 127.0f},
        {1, 91, 127, Parameter::speed, 1.0f},
    };

    // Builds the engine so that the head check below can read its targets.
    processor.prepareToPlay (44100.0, 512);

    for (const auto& c : cases)
    {
        processor.handleMidiController (
            juce::MidiMessage::controllerEvent (c.channel, c.controller, c.value));
        // With the full range 0..127, a value v gives v / 127, whatever the channel.
        EXPECT_EQ (processor.parameters[(size_t) c.index]->getValue(), c.expected)
            << "channel " << c.channel << " controller " << c.controller << " value " << c.value;
    }

    // Head 1 is on from the smallest step; 0 turns it off again.
    auto& engine = ProcessorTestAccess::engine (processor);
    // One step out of 127 is enough to enable the head.
    processor.handleMidiController (juce::MidiMessage::controllerEvent (1, 12, 1));
    EXPECT_TRUE (engine.getTargets().headEnabled[0]);
    processor.handleMidiController (juce::MidiMessage::controllerEvent (1, 12, 0));
    EXPECT_FALSE (engine.getTargets().headEnabled[0]);
}

TEST_F (MidiMapping, OneControllerSetsOneParameterAndNotifiesTheHostOnce)
{
    const auto before = values();
    processor.handleMidiController (juce::MidiMessage::controllerEvent (1, 93, 10));

    auto expected = before;
    expected[Parameter::tone] = 10.0f / 127.0f;
    EXPECT_EQ (values(), expected);
    // Exactly one notification, for index 4, where tone sits.
    EXPECT_EQ (counter.indices, std::vector<int>{4});
}

TEST_F (MidiMapping, EverythingButAMappedControllerChangeIsIgnored)
{
    // Each message either is not a control change or is cut short before its value byte, apart
    // from controller 1, which no entry answers.
    const juce::MidiMessage ignored[] = {
        juce::MidiMessage::controllerEvent (1, 1, 64), // no entry answers controller 1
        juce::MidiMessage::noteOn (1, 7, (juce::uint8) 100),
        juce::MidiMessage::noteOff (1, 7),
        juce::MidiMessage::programChange (1, 7),
        juce::MidiMessage::pitchWheel (1, 0),
        juce::MidiMessage::channelPressureChange (1, 7),
        juce::MidiMessage::aftertouchChange (1, 7, 64),
        juce::MidiMessage::createSysExMessage ("\xb0\x07\x10", 3),
        juce::MidiMessage ("\xb0\x07", 2), // cut short: no value byte
    };

    const auto before = values();

    for (const auto& message : ignored)
        processor.handleMidiController (message);

    EXPECT_EQ (values(), before);
    EXPECT_TRUE (counter.indices.empty());
}

TEST_F (MidiMapping, MessagesArrivingWhileBusyAreDropped)
{
    const auto before = values();

    // Only the message is sent while busy; the flag is cleared again before the values are
    // compared.
    ProcessorTestAccess::setBusy (processor, true);
    processor.handleMidiController (juce::MidiMessage::controllerEvent (1, 7, 3));
    ProcessorTestAccess::setBusy (processor, false);

    EXPECT_EQ (values(), before);
    EXPECT_TRUE (counter.indices.empty());
}

// The map is fixed as built; these entries exercise the rest of the mapping rule.
TEST_F (MidiMapping, ChannelsRangesAndZeroWidthFollowTheMappingRule)
{
    const struct
    {
        MidiControllerMapping swellEntry;
        int channel, value;
        float expectedSwell;
    } cases[] = {
        {{7, 2, 0, 127}, 1, 100, 0.0f}, // other channel: ignored
        {{7, 2, 0, 127}, 2, 100, 100.0f / 127.0f},
        {{7, 0, 127, 0}, 1, 0, 1.0f}, // reversed range
        {{7, 0, 127, 0}, 1, 127, 0.0f},
        {{7, 0, 10, 20}, 1, 15, 63.0f / 127.0f}, // 5 x 12.7 = 63.5 truncated
        {{7, 0, 10, 20}, 1, 5, 0.0f},            // -63 steps: the parameter holds 0 at least
        {{7, 0, 10, 20}, 1, 30, 1.0f},           // at most 127 steps
        {{7, 0, 20, 10}, 1, 5, 1.0f},            // reversed below the range: 190 steps, held at 1
    };

    for (const auto& c : cases)
    {
        // Entry 2 is the one answering controller 7 for swell, and it is replaced before each
        // case.
        ProcessorTestAccess::midiMappings (processor)[2] = c.swellEntry;
        // Resets swell to 0, so an ignored message leaves 0 behind.
        processor.parameters[Parameter::swell]->setValue (0.0f);
        counter.values.clear();
        // Steps are (value − low) × 127 / (high − low), truncated and held within 0..127: range
        // 20..10 with value 5 gives −15 × 127 / −10 = 190.5, then 190, held at 127, so 1.
        processor.handleMidiController (juce::MidiMessage::controllerEvent (c.channel, 7, c.value));
        EXPECT_EQ (processor.parameters[Parameter::swell]->getValue(), c.expectedSwell)
            << "range " << c.swellEntry.rangeLow << ".." << c.swellEntry.rangeHigh << " channel " << c.channel
            << " value " << c.value;

        // The host hears of the value that the parameter holds.
        for (float notified : counter.values)
            EXPECT_EQ (notified, c.expectedSwell) << c.value;
    }
}

TEST_F (MidiMapping, EveryMatchingEntryTakesTheMessageUntilAZeroWidthEntry)
{
    auto& map = ProcessorTestAccess::midiMappings (processor);
    map[Parameter::repeat] = {7, 0, 0, 127}; // Repeat answers Swell's controller too

    // Both entries match, and the host is notified in table order: swell (2), then repeat (3).
    processor.handleMidiController (juce::MidiMessage::controllerEvent (1, 7, 127));
    EXPECT_EQ (processor.parameters[Parameter::swell]->getValue(), 1.0f);
    EXPECT_EQ (processor.parameters[Parameter::repeat]->getValue(), 1.0f);
    EXPECT_EQ (counter.indices, (std::vector<int>{2, 3}));

    // A zero-width swell range ahead of repeat's entry stops the message there, so repeat keeps 1
    // even though value 0 would otherwise set it to 0.
    map[Parameter::swell] = {7, 0, 64, 64};
    processor.handleMidiController (juce::MidiMessage::controllerEvent (1, 7, 0));
    EXPECT_EQ (processor.parameters[Parameter::repeat]->getValue(), 1.0f);
}
