/*
 * Tests for three widgets that draw one frame of a picture strip: the rotary knob, the toggle
 * button and the static image. Each test builds a strip with makeStrip, sets a value, state or
 * position, and reads back the drawn frame with shownFrame. The mouse tests drive a real desktop
 * window through MouseDriver and skip when there is no display. The repaint tests wrap a widget in
 * a holder with a RepaintRecorder and check that the shown-value calls redraw only when the frame
 * changes.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "ImgRotaryKnob.h"
#include "ImgToggleButton.h"
#include "StaticImage.h"

using namespace editor_test;

namespace
{
// The knob tests compare frames 0 to 96, so the strip they build has to hold at least 97 frames.
constexpr int knobFrames = ImgRotaryKnob::numFrames;

struct KnobStrip
{
    static constexpr int width = 6, frameHeight = 5;
    // Each frame is 6 by 5 pixels, stacked vertically. shownFrame can only tell frames apart
    // because makeStrip makes them distinct.
    juce::Image strip = makeStrip (width, frameHeight, knobFrames);
};

/** A widget inside a holder that records what the widget asks to be redrawn. */
template <typename Widget>
struct Recorded
{
    // The member initialisers run first: holder, then the recorder, then the widget. The
    // constructor body then parents and shows the widget, so that its repaint requests reach the
    // holder's recorder.
    template <typename... Args>
    explicit Recorded (Args&&... args)
        : widget (std::forward<Args> (args)...)
    {
        holder.addAndMakeVisible (widget);
        holder.setVisible (true);
    }

    // The holder and the widget get the same size, so the whole widget lies inside the area that
    // the recorder sees.
    void setSize (int width, int height)
    {
        holder.setSize (width, height);
        widget.setSize (width, height);
    }

    template <typename Action>
    bool repaintsAfter (Action&& action)
    {
        return recorder.repaintsAfter (std::forward<Action> (action));
    }

    juce::Component holder;
    // This is declared after holder, so installIn receives a holder that is already constructed.
    RepaintRecorder& recorder = RepaintRecorder::installIn (holder);
    Widget widget;
};

// Counts buttonClicked calls, so a test can tell a single click from a double click or from no
// click at all.
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};
} // namespace

//==============================================================================
TEST (ImgRotaryKnob, StartsAsARangeZeroToOneKnobWithoutTextBox)
{
    ImgRotaryKnob knob (makeStrip (6, 5, knobFrames));

    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.0);
    EXPECT_EQ (knob.getValue(), 0.0);
    // RotaryHorizontalVerticalDrag makes both horizontal and vertical movement count. The drag
    // test below relies on this.
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.getSliderSnapsToMousePosition());
    // 128 pixels of drag cover the whole 0 to 1 range, which is the figure the drag test checks.
    EXPECT_EQ (knob.getMouseDragSensitivity(), 128);
}

TEST (ImgRotaryKnob, DrawsTheFrameOfItsValueFromTheExactRowsOfTheStrip)
{
    const KnobStrip art;
    ImgRotaryKnob knob (art.strip);
    knob.setSize (KnobStrip::width, KnobStrip::frameHeight);

    const struct
    {
        double value;
        // The frame is the value times 96, truncated. For example, 64/127 × 96 ≈ 48.38 shows frame
        // 48, and 0.999 × 96 ≈ 95.9 shows frame 95. Only exactly 1.0 reaches frame 96.
        int frame;
    } cases[] = {{0.0, 0}, {0.25, 24}, {0.5, 48}, {64.0 / 127.0, 48}, {0.999, 95}, {1.0, 96}};

    for (const auto& c : cases)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (shownFrame (knob, art.strip, KnobStrip::frameHeight), c.frame) << "value " << c.value;
    }
}

TEST (ImgRotaryKnob, TextOfAnyValueIsTheSuffixAlone)
{
    ImgRotaryKnob knob (makeStrip (6, 5, knobFrames));
    // With no suffix set, the text of a value is empty. After a suffix is set, every value, even
    // one out of range, gives just the suffix.
    EXPECT_EQ (knob.getTextFromValue (0.7), juce::String());

    knob.setTextValueSuffix ("42%");

    for (auto value : {-3.0, 0.0, 0.5, 1.0, 99.0})
        EXPECT_EQ (knob.getTextFromValue (value), "42%");
}

TEST (ImgRotaryKnob, DrawsNothingWithoutAnImage)
{
    // A knob with a null image stays fully transparent at any value. A StaticImage with no image
    // fills itself black instead.
    ImgRotaryKnob knob ({});
    knob.setSize (10, 10);
    knob.setValue (0.5);

    const auto rendered = render (knob);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ (rendered.getPixelAt (x, y).getAlpha(), 0);
}

TEST (ImgRotaryKnob, AFullTurnTakes128PixelsOfDragUpOrRight)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";

    // The strip's contents do not matter here; the test only needs a knob that can take a value.
    ImgRotaryKnob knob (KnobStrip().strip);
    knob.setSize (85, 85);
    showOnDesktop (knob);
    MouseDriver mouse (knob);
    const juce::Point<float> start (40.0f, 40.0f);

    const struct
    {
        double startValue;
        juce::Point<float> movement;
        double expected;
    } cases[] = {
        {0.0, {0.0f, -64.0f}, 0.5},   // up
        {0.0, {32.0f, -32.0f}, 0.5},  // right and up add up
        {0.25, {16.0f, 0.0f}, 0.375}, // right alone
        {0.5, {0.0f, 32.0f}, 0.25},   // down lowers
        {0.5, {-16.0f, 0.0f}, 0.375}, // left lowers
        {0.5, {0.0f, -200.0f}, 1.0},  // limited at the top
        {0.5, {0.0f, 200.0f}, 0.0},   // and at the bottom
        {0.3, {0.0f, 0.0f}, 0.3},     // a press alone changes nothing
    };

    for (const auto& c : cases)
    {
        knob.setValue (c.startValue, juce::dontSendNotification);
        mouse.press (start);
        // Move in small steps, as a real pointer does.
        for (int step = 1; step <= 8; ++step)
            mouse.drag (start + c.movement * ((float) step / 8.0f));
        mouse.release (start + c.movement);
        // This lets the next case's press count as a fresh click rather than the second half of a
        // double click.
        MouseDriver::letDoubleClickWindowPass();

        EXPECT_NEAR (knob.getValue(), c.expected, 1.0e-9)
            << "from " << c.startValue << " moved " << c.movement.toString();
    }
}

//==============================================================================
TEST (ImgToggleButton, ShowsFrameZeroWhenOffAndFrameOneWhenOn)
{
    // A strip with two frames of 4 by 3 pixels: frame 0 is shown when off, frame 1 when on.
    const auto strip = makeStrip (4, 3, 2);
    ImgToggleButton button (strip);
    button.setSize (4, 3);

    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (shownFrame (button, strip, 3), 0);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (shownFrame (button, strip, 3), 1);
}

class ImgToggleButtonMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";

        // The switch sits inside a larger window so that the pointer can leave it.
        window.setSize (200, 200);
        // The 40 by 30 bounds match the strip's frame size, so the button draws its frames
        // unscaled.
        button.setBounds (20, 20, 40, 30);
        window.addAndMakeVisible (button);
        button.addListener (&counter);
        showOnDesktop (window);
    }

    // Members initialise in declaration order. The strip exists before the button that draws it,
    // and the window exists before the recorder and the mouse driver that attach to it.
    juce::Image strip = makeStrip (40, 30, 2);
    juce::Component window;
    RepaintRecorder& recorder = RepaintRecorder::installIn (window);
    ImgToggleButton button{strip};
    ClickCounter counter;
    MouseDriver mouse{window};
};

TEST_F (ImgToggleButtonMouse, LeftClickFlipsOnReleaseAndReportsOneClick)
{
    // Pressing alone changes neither the state, the click count nor the frame. All three change
    // together on release.
    mouse.press (mouse.centreOf (button));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_EQ (shownFrame (button, strip, 30), 0);

    mouse.release (mouse.centreOf (button));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (counter.clicks, 1);
    EXPECT_EQ (shownFrame (button, strip, 30), 1);

    // Without this pause, the next click would land inside the double-click interval.
    MouseDriver::letDoubleClickWindowPass();
    mouse.click (mouse.centreOf (button));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (counter.clicks, 2);
    EXPECT_EQ (shownFrame (button, strip, 30), 0);
}

// Two clicks in quick succession each flip the state, ending off, and both are reported. A double
// click is not merged into a single action.
TEST_F (ImgToggleButtonMouse, DoubleClickFlipsTwice)
{
    mouse.click (mouse.centreOf (button));
    mouse.click (mouse.centreOf (button));

    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (counter.clicks, 2);
}

TEST_F (ImgToggleButtonMouse, ReleaseAfterDraggingOffStillFlips)
{
    // The pointer leaves the button while held and is released well outside it, yet the click
    // still counts.
    mouse.press (mouse.centreOf (button));
    mouse.drag ({120.0f, 150.0f});
    mouse.release ({150.0f, 180.0f});

    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (counter.clicks, 1);
}

TEST_F (ImgToggleButtonMouse, RightClickChangesNothing)
{
    // Only the left button acts. A right click leaves the state, the listener and the frame
    // untouched.
    mouse.click (mouse.centreOf (button), juce::ModifierKeys::rightButtonModifier);

    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_EQ (shownFrame (button, strip, 30), 0);
}

TEST_F (ImgToggleButtonMouse, FrameHoldsWhileHeldAndFollowsTheStateAtRelease)
{
    mouse.press (mouse.centreOf (button));
    // The state is changed while the button is held. The frame stays at its pressed value of 0,
    // and the release then flips the state from on back to off.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (shownFrame (button, strip, 30), 0);

    mouse.release (mouse.centreOf (button));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (shownFrame (button, strip, 30), 0);
    EXPECT_EQ (counter.clicks, 1);
}

//==============================================================================
TEST (StaticImage, PositionChoosesTheFrameByTruncation)
{
    const struct
    {
        int frames;
        float position;
        int frame;
    } cases[] = {
        {49, 0.0f, 0},   {49, 0.5f, 24}, {49, 0.99f, 47}, {49, 1.0f, 48}, {25, 0.5f, 12},
        {25, 0.99f, 23}, {25, 1.0f, 24}, {2, 0.0f, 0},    {2, 0.5f, 0},   {2, 1.0f, 1},
        {1, 0.0f, 0},    {1, 0.7f, 0},   {1, 1.0f, 0},
    };

    for (const auto& c : cases)
    {
        const auto strip = makeStrip (3, 2, c.frames);
        StaticImage picture (strip, c.frames);
        picture.setSize (3, 2);
        // A new StaticImage shows frame 0 before any position is set.
        EXPECT_EQ (shownFrame (picture, strip, 2), 0);

        picture.setPosition (c.position);
        EXPECT_EQ (shownFrame (picture, strip, 2), c.frame) << c.frames << " frames at " << c.position;
    }
}

TEST (StaticImage, WithoutAnImageFillsItselfOpaqueBlack)
{
    StaticImage picture ({}, 3);
    picture.setSize (7, 5);
    picture.setPosition (0.5f);

    const auto rendered = render (picture);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ (rendered.getPixelAt (x, y).getARGB(), 0xff000000u);
}

TEST (StaticImage, RepaintsOnlyWhenItsFrameChanges)
{
    const struct
    {
        int frames;
        float position;
        bool repaints;
    } steps[] = {
        {1, 1.0f, false},  {2, 1.0f, true},    {2, 1.0f, false},  {2, 0.5f, true},  {49, 0.5f, true},
        {49, 0.5f, false}, {49, 0.51f, false}, {49, 0.53f, true}, {49, 0.0f, true},
    };

    std::unique_ptr<Recorded<StaticImage>> picture;
    int frames = 0;

    for (const auto& step : steps)
    {
        if (picture == nullptr || step.frames != frames)
        {
            frames = step.frames;
            // Replacing the widget resets the recorder along with it, because each Recorded holds
            // its own holder and recorder.
            picture = std::make_unique<Recorded<StaticImage>> (makeStrip (20, 10, frames), frames);
            picture->setSize (20, 10);
        }

        EXPECT_EQ (picture->repaintsAfter ([&] { picture->widget.setPosition (step.position); }),
                   step.repaints)
            << step.frames << " frames at " << step.position;
    }
}

TEST (ImgRotaryKnob, ShownValuesRepaintOnlyForANewFrameWhileOtherChangesStillRepaint)
{
    const KnobStrip s;
    // The knob is wrapped so that the recorder sees exactly what showValue and setValue ask to
    // redraw.
    Recorded<ImgRotaryKnob> recorded (s.strip);
    auto& knob = recorded.widget;
    recorded.setSize (s.width, s.frameHeight);
    knob.setValue (0.5, juce::dontSendNotification);

    // 0.5 to 0.505 stays in frame 48; 0.52 is frame 49.
    EXPECT_FALSE (recorded.repaintsAfter ([&] { knob.showValue (0.505); }));
    // The value is stored even when no redraw happens, so the knob still holds the exact value it
    // was given.
    EXPECT_EQ (knob.getValue(), 0.505);
    EXPECT_TRUE (recorded.repaintsAfter ([&] { knob.showValue (0.52); }));
    // 0.52 × 96 = 49.92, which truncates to frame 49.
    EXPECT_EQ (shownFrame (knob, s.strip, s.frameHeight), 49);
    EXPECT_TRUE (recorded.repaintsAfter ([&] { knob.showValue (7.0); })) << "beyond the range: the top frame";
    EXPECT_FALSE (recorded.repaintsAfter ([&] { knob.showValue (2.0); })) << "still the top frame";

    // Outside the refresh the knob repaints as JUCE has it, a drag's small steps included.
    knob.showValue (0.5);
    EXPECT_TRUE (recorded.repaintsAfter ([&] { knob.setValue (0.505, juce::dontSendNotification); }));
}

TEST_F (ImgToggleButtonMouse, ShownStatesRepaintOnlyForANewFrame)
{
    // The first call moves the switch from frame 0 to frame 1 and redraws. Repeating the same
    // state leaves the frame unchanged and redraws nothing.
    EXPECT_TRUE (recorder.repaintsAfter ([&] { button.showToggleState (true); }));
    EXPECT_FALSE (recorder.repaintsAfter ([&] { button.showToggleState (true); }));

    // While a button holds the switch, its frame stays put and nothing is redrawn.
    mouse.press (mouse.centreOf (button));
    EXPECT_FALSE (recorder.repaintsAfter ([&] { button.showToggleState (false); }));
    // The state still becomes off even though the held frame is not redrawn. The release then
    // flips it back on.
    EXPECT_FALSE (button.getToggleState());
    mouse.release (mouse.centreOf (button));
    EXPECT_TRUE (button.getToggleState());
}
