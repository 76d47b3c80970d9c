// Previews: renders what a user sees into PNG files in the build tree, for people to look at, and
// checks what a picture can show: its size, that it is a picture at all, and that each control
// shows the frame of its state.
#include "EditorFixture.h"

using namespace editor_test;

namespace
{
juce::File renderFolder()
{
    return juce::File (QUORVEL_EDITOR_RENDER_DIR);
}

bool writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = renderFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

bool fadesFinished()
{
    return !juce::Desktop::getInstance().getAnimator().isAnimating();
}

/** Not blank, not a flat fill and not mostly black: a grid of samples finds many colours. */
testing::AssertionResult looksLikeAPicture (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    int black = 0, samples = 0;

    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
        {
            const auto argb = image.getPixelAt (x, y).getARGB();
            colours.insert (argb);
            black += (argb & 0xffffffu) == 0 ? 1 : 0;
            ++samples;
        }

    if (colours.size() < 500 || black * 10 > samples)
        return testing::AssertionFailure()
               << colours.size() << " colours, " << black << " of " << samples << " samples black";

    return testing::AssertionSuccess();
}

struct Rgb
{
    double r = 0, g = 0, b = 0;

    double distanceTo (const Rgb& o) const
    {
        return std::abs (r - o.r) + std::abs (g - o.g) + std::abs (b - o.b);
    }
};

Rgb meanColour (const juce::Image& image, juce::Rectangle<int> area)
{
    Rgb sum;
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum.r += c.getRed();
            sum.g += c.getGreen();
            sum.b += c.getBlue();
            ++n;
        }

    return {sum.r / n, sum.g / n, sum.b / n};
}

/** Where the frame is opaque, the rendered panel must show exactly its pixels. */
testing::AssertionResult showsFrame (const juce::Image& render, juce::Point<int> origin,
                                     const juce::Image& strip, int frame, int frameHeight)
{
    int compared = 0;

    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
        {
            const auto expected = strip.getPixelAt (x, frame * frameHeight + y);

            if (expected.getAlpha() != 255)
                continue;

            ++compared;
            const auto shown = render.getPixelAt (origin.x + x, origin.y + y);

            if (shown.getARGB() != expected.getARGB())
                return testing::AssertionFailure() << "frame " << frame << " differs at " << x << ", " << y;
        }

    if (compared == 0)
        return testing::AssertionFailure() << "frame " << frame << " has no opaque pixel";

    return testing::AssertionSuccess() << "frame " << frame << " shows";
}
} // namespace

class EditorRenders : public EditorTest
{
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";

        ASSERT_TRUE (renderFolder().createDirectory());
        // A moment of use: the tape part-way round and a few controls away from their defaults.
        hostSets (Parameter::repeat, 0.7f);
        hostSets (Parameter::speed, 0.3f);
        hostSets (Parameter::head1, 1.0f);
        hostSets (Parameter::toneDefeat, 1.0f);
    }

    juce::Image snapshot()
    {
        refresh();

        // An OpenGL-rendered window draws nothing into a snapshot; the software renderer runs the
        // same paint code.
        if (auto* context = juce::OpenGLContext::getContextAttachedTo (*window))
            context->detach();

        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    /** The frame that each knob and switch shows for its parameter's value. */
    int frameOf (const PartLayout& part) const
    {
        const float value = parameter (*part.parameter);
        return part.kind == Kind::knob ? (int) ((double) value * (part.frames - 1)) : (value > 0.0f ? 1 : 0);
    }
};

TEST_F (EditorRenders, AtEachEndOfTheScaleAndInBetween)
{
    const auto lamp = pictureOf (parts[led]);
    const auto lampArea = juce::Rectangle<int> (0, 0, 85, 85).reduced (20);
    const auto lit = meanColour (lamp.getClippedImage ({0, 85, 85, 85}), lampArea);
    const auto dark = meanColour (lamp.getClippedImage ({0, 0, 85, 85}), lampArea);

    for (const int width : {615, 879, 1142})
    {
        processor.editorScale = (float) width / 879.0f;
        openEditorOnScreen();
        auto& engine = ProcessorTestAccess::engine (processor);
        TapeEngineTestAccess::placeTape (engine, engine.getTapeLength() / 3);

        const auto image = snapshot();
        EXPECT_TRUE (writePng (
            image, "editor-" + juce::String (juce::roundToInt ((float) width * 100.0f / 879.0f)) + ".png"));

        EXPECT_EQ (image.getWidth(), width);
        EXPECT_EQ (image.getHeight(), editor->getHeight());
        EXPECT_NEAR (image.getHeight(), width * 646 / 879, 1);
        EXPECT_TRUE (looksLikeAPicture (image)) << width;

        // Delay On/Off is on: at every size the lamp reads lit rather than dark.
        const auto scale = processor.editorScale;
        const auto shownLamp = meanColour (image, boundsOf (led)
                                                      .toFloat()
                                                      .reduced (20.0f)
                                                      .transformedBy (juce::AffineTransform::scale (scale))
                                                      .toNearestInt());
        EXPECT_LT (shownLamp.distanceTo (lit), shownLamp.distanceTo (dark)) << width;
    }

    // At the design size every knob and switch shows exactly the frame of its parameter, and not
    // the frame of another state.
    processor.editorScale = 1.0f;
    openEditorOnScreen();
    const auto image = snapshot();

    for (const auto& part : parts)
    {
        if (!part.parameter)
            continue;

        const auto strip = pictureOf (part);
        const int frameHeight = part.bounds.height;
        const int frame = frameOf (part);
        const int otherFrame = frame == 0 ? part.frames - 1 : 0;
        EXPECT_TRUE (showsFrame (image, boundsOf (part.part).getPosition(), strip, frame, frameHeight))
            << part.name;
        EXPECT_FALSE (showsFrame (image, boundsOf (part.part).getPosition(), strip, otherFrame, frameHeight))
            << part.name;
    }
}

TEST_F (EditorRenders, WithTheHelpOverlayAndWithTheAboutScreen)
{
    openEditorOnScreen();
    const auto plain = snapshot();

    juce::Desktop::getInstance().getAnimator().fadeIn (&child (helpOverlay), 250);
    ASSERT_TRUE (pumpUntil (fadesFinished));
    const auto help = snapshot();
    EXPECT_TRUE (writePng (help, "editor-help.png"));
    EXPECT_TRUE (looksLikeAPicture (help));

    // The overlay's bubbles cover the panel where they are opaque; where the overlay is clear the
    // panel shows as without it.
    const auto overlay = pictureOf (parts[helpOverlay]);
    int covered = 0, clear = 0;

    for (int y = 0; y < overlay.getHeight(); y += 5)
        for (int x = 0; x < overlay.getWidth(); x += 5)
        {
            const auto alpha = overlay.getPixelAt (x, y).getAlpha();

            if (alpha == 255)
            {
                ++covered;
                ASSERT_EQ (help.getPixelAt (x, y), overlay.getPixelAt (x, y)) << x << ", " << y;
            }
            else if (alpha == 0 && !boundsOf (tapeStrip).contains (x, y))
            {
                ++clear;
                ASSERT_EQ (help.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;
            }
        }

    EXPECT_GT (covered, 100);
    EXPECT_GT (clear, 100);
    child (helpOverlay).setVisible (false);

    childAs<NuvAboutScreen> (aboutScreen).show();
    ASSERT_TRUE (pumpUntil (fadesFinished));
    const auto about = snapshot();
    EXPECT_TRUE (writePng (about, "editor-about.png"));
    EXPECT_TRUE (looksLikeAPicture (about));

    // The photograph covers the panel, around the box with the text.
    const auto photo = embeddedPicture ("About_bkg.png");
    for (auto point : {juce::Point<int> (5, 5), juce::Point<int> (219, 300), juce::Point<int> (860, 630)})
    {
        EXPECT_EQ (about.getPixelAt (point.x, point.y), photo.getPixelAt (point.x, point.y))
            << point.toString();
        EXPECT_NE (about.getPixelAt (point.x, point.y), plain.getPixelAt (point.x, point.y))
            << point.toString();
    }
}
