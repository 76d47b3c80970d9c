/*
 * Checks the editor's shell. It covers the first size, resize limits and aspect ratio, and how the
 * last visible width is stored in processor.editorScale and reused by the next editor. It also
 * checks that the panel is scaled by a uniform transform with black beyond it, that the about
 * screen's corner still works at the smallest scale, and that the processor creates this editor.
 * The panel window keeps its 879 by 646 design bounds throughout; only its transform changes.
 */
#include "EditorFixture.h"

using namespace editor_test;

namespace
{
// Returns the transform's scale, and fails the test if the transform has any shear, translation or
// unequal x and y scale.
float scaleOf (juce::Component& component)
{
    const auto transform = component.getTransform();
    EXPECT_EQ (transform.mat01, 0.0f);
    EXPECT_EQ (transform.mat10, 0.0f);
    EXPECT_EQ (transform.mat02, 0.0f);
    EXPECT_EQ (transform.mat12, 0.0f);
    EXPECT_EQ (transform.mat00, transform.mat11);
    return transform.mat00;
}
} // namespace

TEST_F (EditorTest, FirstEditorIsTheDesignSizeWithoutTransform)
{
    openEditor();

    EXPECT_EQ (editor->getWidth(), 879);
    EXPECT_EQ (editor->getHeight(), 646);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 879, 646));
    EXPECT_TRUE (window->getTransform().isIdentity());
    EXPECT_EQ (processor.editorScale, 1.0f);

    editor->setVisible (true);
    // Making the editor visible at its first size leaves the stored scale at 1.
    EXPECT_EQ (processor.editorScale, 1.0f);
}

TEST_F (EditorTest, ResizesWithinLimitsAtThePanelsAspectRatioWithACorner)
{
    openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The limits are about 0.7 and 1.3 times the 879 by 646 design size: 615/879 is about 0.6997,
    // and 646 times that is about 452.
    EXPECT_EQ (constrainer->getMinimumWidth(), 615);
    EXPECT_EQ (constrainer->getMinimumHeight(), 452);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1142);
    EXPECT_EQ (constrainer->getMaximumHeight(), 839);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 879.0 / 646.0);
    EXPECT_TRUE (editor->isResizable());

    // JUCE's corner resizer lies over the panel in the bottom-right corner.
    auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (
        editor->getChildComponent (editor->getNumChildComponents() - 1));
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getRight(), editor->getWidth());
    EXPECT_EQ (corner->getBottom(), editor->getHeight());
}

TEST_F (EditorTest, TheLastVisibleWidthSetsTheScaleOfTheNextEditor)
{
    // The stored scale is lastWidth / 879. The next editor's height is that scale times 646,
    // truncated: 615 gives 0.69966 × 646 = 451.98, which becomes 451, and 966 gives 709.95, which
    // becomes 709.
    const struct
    {
        int lastWidth, lastHeight;
        float storedScale;
        int nextWidth, nextHeight;
    } cases[] = {
        {615, 452, 0.69965869f, 615, 451},   {703, 516, 0.79977244f, 703, 516},
        {791, 581, 0.89988625f, 791, 581},   {879, 646, 1.0f, 879, 646},
        {966, 710, 1.09897614f, 966, 709},   {1054, 775, 1.19908988f, 1054, 774},
        {1142, 839, 1.29920363f, 1142, 839},
    };

    for (const auto& c : cases)
    {
        openEditor();
        editor->setVisible (true);
        editor->setSize (c.lastWidth, c.lastHeight);
        EXPECT_FLOAT_EQ (processor.editorScale, c.storedScale) << c.lastWidth;
        EXPECT_EQ (processor.editorScale, (float) c.lastWidth / 879.0f) << c.lastWidth;
        EXPECT_EQ (scaleOf (*window), processor.editorScale) << c.lastWidth;

        openEditor();
        EXPECT_EQ (editor->getWidth(), c.nextWidth) << c.lastWidth;
        EXPECT_EQ (editor->getHeight(), c.nextHeight) << c.lastWidth;
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 879, 646));

        // Only at 879 is the scale exactly 1, and then the window carries no transform at all.
        if (c.lastWidth == 879)
            EXPECT_TRUE (window->getTransform().isIdentity());
        else
            EXPECT_EQ (scaleOf (*window), c.storedScale) << c.lastWidth;
    }
}

TEST_F (EditorTest, AnInvisibleEditorsResizeChangesNeitherScaleNorPanel)
{
    processor.editorScale = 0.8f;
    openEditor();
    ASSERT_FALSE (editor->isVisible());

    // The editor was never made visible, so this resize neither stores a scale nor rescales the
    // panel from the 0.8 it opened with.
    editor->setSize (1100, 808);
    EXPECT_EQ (processor.editorScale, 0.8f);
    EXPECT_EQ (scaleOf (*window), 0.8f);
}

TEST_F (EditorTest, OpeningAndClosingEditorsLeavesTheScaleAlone)
{
    processor.editorScale = 1.2f;

    for (int round = 0; round < 3; ++round)
    {
        openEditor();
        editor->setVisible (true);
        // Each editor is destroyed after showing at the stored size, and neither opening nor
        // closing rewrites editorScale.
        editor.reset();
    }

    EXPECT_EQ (processor.editorScale, 1.2f);
}

TEST_F (EditorTest, TheWidthAloneScalesThePanelAndTheRestShowsBlack)
{
    openEditor();
    editor->setVisible (true);
    // The height grows but the width stays 879, so the scale stays 1. Rows below the panel's 646
    // are left black.
    editor->setSize (879, 700);
    EXPECT_EQ (scaleOf (*window), 1.0f);

    const auto rendered = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto background = embedded (BinaryData::background_png, BinaryData::background_pngSize);
    EXPECT_EQ (rendered.getPixelAt (400, 640), background.getPixelAt (400, 640));
    EXPECT_EQ (rendered.getPixelAt (400, 680).getARGB(), 0xff000000u);
    EXPECT_EQ (rendered.getPixelAt (5, 699).getARGB(), 0xff000000u);
}

TEST_F (EditorTest, TheAboutScreensCornerIsFortyDesignUnitsAt70Percent)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";

    // The smallest allowed scale, at which the editor is 615 by 451.
    processor.editorScale = 615.0f / 879.0f;
    openEditorOnScreen();
    auto& about = childAs<NuvAboutScreen> (aboutScreen);

    const struct
    {
        float x, y;
        bool flips;
    } cases[] = {{839.0f, 606.0f, true},
                 {838.0f, 620.0f, false},
                 {860.0f, 605.0f, false},
                 {845.0f, 640.0f, true}}; // the last rows are cut off at 615 x 451, and the
                                          // editor's 18-pixel resizer lies over the very corner

    for (const auto& c : cases)
    {
        // A corner click reaches onCornerClick, which flips the repair tag's visibility. Comparing
        // with the state before works whichever way it flips.
        const bool tagBefore = child (repairTag).isVisible();
        about.setVisible (true);
        mouse->click (design (c.x, c.y));
        EXPECT_EQ (child (repairTag).isVisible() != tagBefore, c.flips) << c.x << ", " << c.y;
        MouseDriver::letDoubleClickWindowPass();
    }
}

TEST_F (EditorTest, TheProcessorMakesThisEditorForItself)
{
    EXPECT_TRUE (processor.hasEditor());

    // The unique_ptr owns the created editor, and getActiveEditor must point to it while it lives.
    std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditorIfNeeded());
    auto* ours = dynamic_cast<QuorvelAudioProcessorEditor*> (made.get());
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (&ours->processor, &processor);
    EXPECT_EQ (processor.getActiveEditor(), ours);
}
