/*
 * Checks the about overlay: it starts hidden at the 879 by 646 design size with one label, it
 * paints the photograph under a dark box, show() writes ten lines of text, and it fades and takes
 * clicks once placed on a panel. The free tests build the component alone. The
 * NuvAboutScreenOnPanel fixture puts it behind a sibling on a panel shown on the desktop, counts
 * onCornerClick calls and drives the mouse through MouseDriver. Fades run on the desktop's shared
 * animator, so tests pump the message loop until that animator is idle before they check or tear
 * down.
 */
#include <gtest/gtest.h>

#include <BinaryData.h>

#include "EditorTestSupport.h"
#include "NuvAboutScreen.h"

using namespace editor_test;

namespace
{
// Returns the first juce::Label among the overlay's direct children, or nullptr if there is none,
// so the tests reach the text without a name lookup.
juce::Label* labelOf (NuvAboutScreen& about)
{
    for (auto* child : about.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

// Fades run on the desktop's single ComponentAnimator, so "no animation left" is the condition the
// tests pump for.
bool fadesFinished()
{
    return !juce::Desktop::getInstance().getAnimator().isAnimating();
}
} // namespace

TEST (NuvAboutScreen, StartsHiddenAtTheDesignSizeWithItsLabelOverTheTextBox)
{
    NuvAboutScreen about;

    EXPECT_FALSE (about.isVisible());
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 879, 646));

    auto* label = labelOf (about);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getName(), "lblVersionInfo");
    EXPECT_TRUE (label->isVisible());
    // The box sits centred: 220 pixels in from either side of the 879 width, with 215 above it and
    // 216 below it in the 646 height.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (220, 215, 439, 215));
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffe0e0e0));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 18.0f);
    EXPECT_FALSE (label->isEditable());
}

TEST (NuvAboutScreen, PaintsThePhotographWithADarkBoxBehindTheText)
{
    NuvAboutScreen about;
    const auto photo =
        juce::ImageCache::getFromMemory (BinaryData::About_bkg_png, BinaryData::About_bkg_pngSize);
    ASSERT_TRUE (photo.isValid());

    const auto rendered = render (about);

    // Points outside the box must equal the photograph exactly. (219, 300) is one pixel left of
    // the box's edge at x = 220, so the box must not bleed past its bounds.
    for (auto point : {juce::Point<int> (5, 5), juce::Point<int> (219, 300), juce::Point<int> (860, 630)})
        EXPECT_EQ (rendered.getPixelAt (point.x, point.y), photo.getPixelAt (point.x, point.y))
            << point.toString();

    // A corner of the box, away from the centred text: the photograph shows through only faintly.
    const auto boxPixel = rendered.getPixelAt (222, 217);
    // The expected pixel is the photograph's pixel with the nearly opaque dark colour composited
    // over it. A tolerance of 1 per channel absorbs rounding in the blend.
    const auto expected = photo.getPixelAt (222, 217).overlaidWith (juce::Colour (0xf0101010));
    EXPECT_NEAR (boxPixel.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (boxPixel.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (boxPixel.getBlue(), expected.getBlue(), 1);
}

TEST (NuvAboutScreen, ShowFillsInTenLinesEndingWithTheVersionLine)
{
    NuvAboutScreen about;
    about.show();
    const auto text = labelOf (about)->getText();

    juce::StringArray lines;
    // Empty tokens between newlines are kept, so an empty lines[0] means the text opens with a
    // newline.
    lines.addTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 10) << text;

    EXPECT_TRUE (lines[0].isEmpty());
    EXPECT_TRUE (lines[1].startsWith ("Nuv Quorvel"));
    EXPECT_TRUE (lines[3].isEmpty());
    for (int line : {4, 5, 6})
        EXPECT_TRUE (lines[line].contains (": ")) << lines[line];
    EXPECT_TRUE (lines[7].isEmpty());
    EXPECT_EQ (lines[8], "www.example.com");

    const auto date = juce::Time::getCompilationDate();
    // The date is built as the day number without padding, the short month name and the year. The
    // version line then ends with a trailing space, which the comparison requires.
    const auto expectedDate = juce::String (date.getDayOfMonth()) + " " + date.getMonthName (true) + " " +
                              juce::String (date.getYear());
    EXPECT_EQ (lines[9], "Version: 1.0.0 - build date: " + expectedDate + " ");
    EXPECT_FALSE (expectedDate.startsWith ("0"));
}

class NuvAboutScreenOnPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";

        panel.setSize (879, 646);
        // addChildComponent adds the overlay hidden at child index 0, behind the sibling added
        // after it, which the first fixture test relies on.
        panel.addChildComponent (about);
        about.setBounds (panel.getLocalBounds());
        panel.addAndMakeVisible (sibling);
        about.onCornerClick = [this] { ++cornerClicks; };
        showOnDesktop (panel);
    }

    // Waits for running fades to finish so no animation still refers to these members when the
    // fixture is destroyed.
    void TearDown() override { pumpUntil (fadesFinished); }

    void showFully()
    {
        about.show();
        // The wait needs both conditions, so the overlay is fully opaque and no fade is pending.
        ASSERT_TRUE (pumpUntil ([this] { return fadesFinished() && about.getAlpha() == 1.0f; }));
    }

    juce::Component panel, sibling;
    NuvAboutScreen about;
    int cornerClicks = 0;
    MouseDriver mouse{panel};
};

TEST_F (NuvAboutScreenOnPanel, ShowFadesInOverHalfASecondInFrontOfEverything)
{
    ASSERT_EQ (panel.getIndexOfChildComponent (&about), 0);

    about.show();
    EXPECT_TRUE (about.isVisible());
    EXPECT_LT (about.getAlpha(), 0.5f);
    // show() brings the overlay in front of the sibling, moving it from index 0 to index 1.
    EXPECT_EQ (panel.getIndexOfChildComponent (&about), 1);

    ASSERT_TRUE (pumpUntil ([this] { return about.getAlpha() == 1.0f; }));
}

TEST_F (NuvAboutScreenOnPanel, ShowingAgainReplacesTheTextWithoutRestartingTheFade)
{
    showFully();
    labelOf (about)->setText ("stale", juce::dontSendNotification);

    about.show();
    // The alpha is still 1, so the second show() did not start a new fade from transparent. Only
    // the text was rewritten.
    EXPECT_EQ (about.getAlpha(), 1.0f);
    EXPECT_TRUE (labelOf (about)->getText().contains ("Version: "));
}

TEST_F (NuvAboutScreenOnPanel, PressesInTheCornerZoneCallTheOwnerAndEveryClickFadesOut)
{
    // The corner zone starts at x = 839 and y = 606, 40 pixels in from the right and bottom edges.
    // The cases at 838 and 605 fall one pixel outside it, and a right button press in the zone
    // counts too.
    const struct
    {
        juce::Point<float> position;
        juce::ModifierKeys button;
        bool inCorner;
    } cases[] = {
        {{839, 606}, juce::ModifierKeys::leftButtonModifier, true},
        {{878, 645}, juce::ModifierKeys::leftButtonModifier, true},
        {{838, 606}, juce::ModifierKeys::leftButtonModifier, false},
        {{839, 605}, juce::ModifierKeys::leftButtonModifier, false},
        {{20, 20}, juce::ModifierKeys::leftButtonModifier, false},
        {{439, 322}, juce::ModifierKeys::leftButtonModifier, false}, // on the label's text
        {{850, 620}, juce::ModifierKeys::rightButtonModifier, true},
        {{100, 100}, juce::ModifierKeys::rightButtonModifier, false},
    };

    for (const auto& c : cases)
    {
        // The overlay is made visible directly so each case starts opaque without pumping a fade.
        about.setVisible (true); // as at the end of a fade-in, without waiting for one
        cornerClicks = 0;

        mouse.press (c.position, c.button);
        // The callback fires on the press, while the overlay stays visible; hiding waits for the
        // release.
        EXPECT_EQ (cornerClicks, c.inCorner ? 1 : 0) << c.position.toString();
        EXPECT_TRUE (about.isVisible()) << c.position.toString();

        mouse.release (c.position);
        EXPECT_EQ (cornerClicks, c.inCorner ? 1 : 0) << c.position.toString();
        EXPECT_FALSE (about.isVisible()) << c.position.toString();
    }
}

TEST_F (NuvAboutScreenOnPanel, AClickDuringTheFadeInFadesOutAtOnce)
{
    about.show();
    pumpFor (100);
    ASSERT_TRUE (about.isVisible());

    mouse.click ({30.0f, 30.0f});
    EXPECT_FALSE (about.isVisible());

    // The picture fades on a proxy; the overlay itself takes no more clicks.
    EXPECT_EQ (panel.getComponentAt (30, 30), &panel);
}

TEST_F (NuvAboutScreenOnPanel, AClickDraggedOffTheOverlayStillClosesIt)
{
    // Same close-on-release rule as a plain click, with drags moving the mouse between press and
    // release.
    about.setVisible (true);
    mouse.press ({500.0f, 500.0f});
    mouse.drag ({500.0f, 560.0f});
    mouse.drag ({500.0f, 640.0f});
    mouse.release ({500.0f, 640.0f});

    EXPECT_FALSE (about.isVisible());
}

TEST_F (NuvAboutScreenOnPanel, WithoutACallbackACornerPressOnlyFadesOut)
{
    about.onCornerClick = nullptr;
    showFully();

    mouse.click ({860.0f, 630.0f});
    // With onCornerClick null, a corner click must still hide the overlay rather than fail on the
    // empty callback.
    EXPECT_FALSE (about.isVisible());
}
