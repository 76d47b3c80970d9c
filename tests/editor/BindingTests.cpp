/*
 * Checks how the editor's controls follow and drive the processor's parameters. It covers knob
 * double-click defaults, percentage suffixes, mouse edits that reach the host listener, and host
 * changes that show at the next refresh without echoing back. It also covers the lamp, tape and
 * reels drawn from parameter and engine state. The EditorTest tests keep the editor off screen.
 * EditorOnScreen shows it and drives the mouse, and skips without a display. refresh() calls the
 * window's timer callback directly, so state a test has just set shows at once.
 */
#include "EditorFixture.h"

using namespace editor_test;

namespace
{
// 64/127 as a normalised value, about 0.504, is the default of the swell, repeat and speed knobs.
constexpr float sixtyFourOf127 = 64.0f / 127.0f;
} // namespace

TEST_F (EditorTest, KnobsReturnToTheirRowDefaultOnDoubleClick)
{
    openEditor();
    const std::map<int, double> expected{{Parameter::inputLeft, 1.0},
                                         {Parameter::inputRight, 1.0},
                                         {Parameter::swell, (double) sixtyFourOf127},
                                         {Parameter::repeat, (double) sixtyFourOf127},
                                         {Parameter::tone, 1.0},
                                         {Parameter::speed, (double) sixtyFourOf127}};
    // Counting the knobs proves all six map rows were checked. expected.at throws for any knob
    // whose parameter is missing from the map.
    int knobs = 0;

    for (const auto& part : parts)
    {
        if (part.kind != Kind::knob)
            continue;

        auto& knob = childAs<ImgRotaryKnob> (part.part);
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled()) << part.name;
        EXPECT_EQ (knob.getDoubleClickReturnValue(), expected.at (*part.parameter)) << part.name;
        ++knobs;
    }

    EXPECT_EQ (knobs, 6);
}

TEST_F (EditorTest, KnobSuffixIsTheParameterAsATruncatedPercentage)
{
    // The suffix is truncated, not rounded: 0.999 gives 99%, swell's default of about 0.504 gives
    // 50%, and inputLeft at 1.0 gives 100%.
    hostSets (Parameter::repeat, 0.999f);
    openEditor();

    EXPECT_EQ (childAs<ImgRotaryKnob> (knobInputLeft).getTextValueSuffix(), "100%");
    EXPECT_EQ (childAs<ImgRotaryKnob> (knobSwell).getTextValueSuffix(), "50%");
    EXPECT_EQ (childAs<ImgRotaryKnob> (knobRepeat).getTextValueSuffix(), "99%");

    // A change from the knob recomputes the suffix from the parameter it has just set.
    auto& swell = childAs<ImgRotaryKnob> (knobSwell);
    swell.setValue (0.999, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameter (Parameter::swell), 0.999f);
    EXPECT_EQ (swell.getTextValueSuffix(), "99%");
    // The text ignores the value passed in: 0.2 still yields only the suffix computed from the
    // parameter, 99%.
    EXPECT_EQ (swell.getTextFromValue (0.2), "99%");
}

class EditorOnScreen : public EditorTest
{
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";

        openEditorOnScreen();
        refresh();
        // Clears the changes reported while the editor opened, so each test counts only its own.
        host.changes.clear();
    }

    // Releases held modifier keys so an alt left held by a failing test does not reach the next
    // test.
    void TearDown() override { MouseDriver::holdKeys ({}); }
};

TEST_F (EditorOnScreen, DoubleClickOrAltClickOnSwellSetsItsDefaultAndTellsTheHost)
{
    auto& swell = child (knobSwell);

    for (const bool useAlt : {false, true})
    {
        // Starting each round at 0.2, away from the default, makes the reset to 64/127 observable.
        hostSets (Parameter::swell, 0.2f);
        refresh();
        host.changes.clear();

        if (useAlt)
        {
            MouseDriver::holdKeys (juce::ModifierKeys::altModifier);
            mouse->click (mouse->centreOf (swell));
            MouseDriver::holdKeys ({});
        }
        else
        {
            mouse->click (mouse->centreOf (swell));
            // Two clicks in quick succession fall inside the double-click window and count as a
            // double-click.
            mouse->click (mouse->centreOf (swell));
        }

        EXPECT_EQ (parameter (Parameter::swell), sixtyFourOf127) << (useAlt ? "alt-click" : "double-click");
        ASSERT_FALSE (host.changes.empty());
        EXPECT_EQ (host.changes.back().index, Parameter::swell);
        EXPECT_EQ (host.changes.back().value, sixtyFourOf127);
        // Waits out the double-click window so the next round's first click is not paired with
        // this round's last.
        MouseDriver::letDoubleClickWindowPass();
    }
}

TEST_F (EditorOnScreen, AltShiftClickStartsADragInstead)
{
    hostSets (Parameter::swell, 0.2f);
    refresh();

    MouseDriver::holdKeys (
        juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier));
    mouse->click (mouse->centreOf (child (knobSwell)));

    // With shift added to alt, the click is treated as the start of a drag, so the value stays
    // 0.2.
    EXPECT_EQ (parameter (Parameter::swell), 0.2f);
}

TEST_F (EditorOnScreen, DraggingAKnobSetsTheParameterAndTellsTheHost)
{
    hostSets (Parameter::repeat, 0.25f);
    refresh();
    host.changes.clear();

    auto& knob = childAs<ImgRotaryKnob> (knobRepeat);
    const auto start = mouse->centreOf (knob);
    mouse->press (start);
    // Eight drags of 4 pixels move the mouse 32 pixels up. At 128 design pixels per full turn,
    // that is a quarter of the range, taking 0.25 to 0.5.
    for (int step = 1; step <= 8; ++step)
        mouse->drag (start + juce::Point<float> (0.0f, -4.0f * (float) step));

    // The value bubble shows inside the panel while the knob is dragged.
    ASSERT_NE (knob.getCurrentPopupDisplay(), nullptr);
    // The popup bubble is parented to the panel window rather than floating on the desktop.
    EXPECT_EQ (knob.getCurrentPopupDisplay()->getParentComponent(), window);
    mouse->release (start + juce::Point<float> (0.0f, -32.0f));

    EXPECT_FLOAT_EQ (parameter (Parameter::repeat), 0.5f);
    ASSERT_FALSE (host.changes.empty());
    EXPECT_EQ (host.changes.back().index, Parameter::repeat);
    EXPECT_FLOAT_EQ (host.changes.back().value, 0.5f);
}

TEST_F (EditorOnScreen, TheValueBubbleShowsThePercentageJustSetNotTheOneBefore)
{
    hostSets (Parameter::repeat, 0.25f);
    refresh();

    auto& knob = childAs<ImgRotaryKnob> (knobRepeat);
    const auto start = mouse->centreOf (knob);
    mouse->press (start);
    mouse->drag (start + juce::Point<float> (0.0f, -8.0f));  // 0.3125: 31%
    mouse->drag (start + juce::Point<float> (0.0f, -16.0f)); // 0.375: 37%

    auto* bubble = knob.getCurrentPopupDisplay();
    ASSERT_NE (bubble, nullptr);
    ASSERT_EQ (knob.getTextValueSuffix(), "37%");

    // The bubble's text is only drawn, so it is compared with the bubble drawn for either text.
    const auto shown = render (*bubble);
    knob.setTextValueSuffix ("31%");
    const auto oneBehind = render (*bubble);
    knob.setTextValueSuffix ("37%");
    const auto current = render (*bubble);
    mouse->release (start + juce::Point<float> (0.0f, -16.0f));

    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    // If both texts drew the same, the next comparison could not tell the current text from the
    // stale one.
    EXPECT_FALSE (same (oneBehind, current)) << "the two texts must draw differently";
    EXPECT_TRUE (same (shown, current));
}

TEST_F (EditorOnScreen, ClickingHead2SetsExactlyOneOrZeroAndTellsTheHost)
{
    for (const float expected : {1.0f, 0.0f})
    {
        host.changes.clear();
        // Each click toggles the button, so the first sets 1 and the second 0, each reported to
        // the host exactly once.
        mouse->click (mouse->centreOf (child (btnHead2)));

        EXPECT_EQ (parameter (Parameter::head2), expected);
        ASSERT_EQ (host.changes.size(), 1u);
        EXPECT_EQ (host.changes[0].index, Parameter::head2);
        EXPECT_EQ (host.changes[0].value, expected);
        MouseDriver::letDoubleClickWindowPass();
    }
}

TEST_F (EditorOnScreen, HostChangesReachTheControlsByTheNextRefreshWithoutAnEcho)
{
    EXPECT_EQ (window->getTimerInterval(), 50);
    const auto repeatSuffix = childAs<ImgRotaryKnob> (knobRepeat).getTextValueSuffix();

    hostSets (Parameter::head2, 0.3f);
    hostSets (Parameter::repeat, 0.25f);
    // Both changes are set on the parameters only. The controls catch up when the window's timer
    // runs during pumping.
    EXPECT_TRUE (pumpUntil ([this] { return childAs<ImgToggleButton> (btnHead2).getToggleState(); }));
    EXPECT_TRUE (pumpUntil ([this] { return childAs<ImgRotaryKnob> (knobRepeat).getValue() == 0.25; }));

    // A value outside the range is held at its end, and so is the knob.
    hostSets (Parameter::repeat, 1.5f);
    EXPECT_TRUE (pumpUntil ([this] { return childAs<ImgRotaryKnob> (knobRepeat).getValue() == 1.0; }));
    EXPECT_EQ (parameter (Parameter::repeat), 1.0f);

    // A refresh after host changes must report nothing back to the host. The suffix keeps its
    // earlier text, because only knob changes recompute it.
    refresh();
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (childAs<ImgRotaryKnob> (knobRepeat).getTextValueSuffix(), repeatSuffix);
}

TEST_F (EditorOnScreen, TheLampFollowsTheDelayParameterNotItsSwitch)
{
    const auto lamp = embedded (BinaryData::led_png, BinaryData::led_pngSize);

    const struct
    {
        float value;
        int frame;
    } cases[] = {{0.0f, 0}, {0.01f, 1}, {1.0f, 1}, {-0.5f, 0}};

    for (const auto& c : cases)
    {
        hostSets (Parameter::delayOn, c.value);
        // The switch is turned the other way meanwhile: the lamp must not follow it.
        childAs<ImgToggleButton> (btnDelayOnOff).setToggleState (c.frame == 0, juce::dontSendNotification);
        refresh();
        EXPECT_EQ (shownFrame (child (led), lamp, 85), c.frame) << c.value;
    }
}

TEST_F (EditorOnScreen, TapeAndReelsShowTheEnginesTapePosition)
{
    auto& engine = ProcessorTestAccess::engine (processor);
    const auto tape = embedded (BinaryData::tapemove_png, BinaryData::tapemove_pngSize);
    const auto reel = embedded (BinaryData::wheel_png, BinaryData::wheel_pngSize);

    const struct
    {
        uint64_t writeIndex;
        int tapeFrame, reelFrame;
    } cases[] = {{engine.getTapeLength() - 1, 47, 23}, {0, 0, 0}, {engine.getTapeLength() / 2, 24, 12}};

    for (const auto& c : cases)
    {
        TapeEngineTestAccess::placeTape (engine, c.writeIndex);
        refresh();
        EXPECT_EQ (shownFrame (child (tapeStrip), tape, 222), c.tapeFrame) << c.writeIndex;
        EXPECT_EQ (shownFrame (child (wheelUpper), reel, 60), c.reelFrame) << c.writeIndex;
        EXPECT_EQ (shownFrame (child (wheelLower), reel, 60), c.reelFrame) << c.writeIndex;
    }
}

TEST_F (EditorOnScreen, WhileTheEngineIsReplacedTheTapeKeepsItsLastFrame)
{
    auto& engine = ProcessorTestAccess::engine (processor);
    const auto tape = embedded (BinaryData::tapemove_png, BinaryData::tapemove_pngSize);

    TapeEngineTestAccess::placeTape (engine, engine.getTapeLength() - 1);
    refresh();
    ASSERT_EQ (shownFrame (child (tapeStrip), tape, 222), 47);

    ProcessorTestAccess::beginEngineChange (processor);
    TapeEngineTestAccess::placeTape (engine, 0);
    refresh();
    // Between beginEngineChange and endEngineChange the tape is not re-read, so it keeps frame 47
    // even though the tape was moved to 0.
    EXPECT_EQ (shownFrame (child (tapeStrip), tape, 222), 47);

    ProcessorTestAccess::endEngineChange (processor);
    refresh();
    EXPECT_EQ (shownFrame (child (tapeStrip), tape, 222), 0);
}

TEST_F (EditorOnScreen, AFullKnobTurnTakes128DesignPixelsAtAnyScale)
{
    editor->setSize (1142, 839);
    hostSets (Parameter::repeat, 0.0f);
    refresh();

    // 64 design pixels up at 1142 / 879 scale: half the range.
    const auto start = mouse->centreOf (child (knobRepeat));
    // At 1142 pixels wide the scale is 1142/879, about 1.299, so 64 design pixels are about 83.1
    // screen pixels. Half of a 128-pixel turn moves repeat from 0 to 0.5.
    const float screenPixels = 64.0f * 1142.0f / 879.0f;
    mouse->press (start);
    for (int step = 1; step <= 8; ++step)
        mouse->drag (start - juce::Point<float> (0.0f, screenPixels * (float) step / 8.0f));
    mouse->release (start - juce::Point<float> (0.0f, screenPixels));

    EXPECT_NEAR (parameter (Parameter::repeat), 0.5f, 1.0e-4f);
}
