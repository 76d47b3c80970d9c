// Renders what a user sees into PNG files in the build tree, for people to look at.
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
};

TEST_F (EditorRenders, AtEachEndOfTheScaleAndInBetween)
{
    for (const int width : {615, 879, 1142})
    {
        processor.editorScale = (float) width / 879.0f;
        openEditorOnScreen();
        ProcessorTestAccess::engine (processor).writeIndex =
            ProcessorTestAccess::engine (processor).tapeLength / 3;

        const auto image = snapshot();
        EXPECT_EQ (image.getWidth(), width);
        EXPECT_TRUE (writePng (
            image, "editor-" + juce::String (juce::roundToInt ((float) width * 100.0f / 879.0f)) + ".png"));
    }
}

TEST_F (EditorRenders, WithTheHelpOverlayAndWithTheAboutScreen)
{
    openEditorOnScreen();

    juce::Desktop::getInstance().getAnimator().fadeIn (&child (helpOverlay), 250);
    ASSERT_TRUE (pumpUntil (fadesFinished));
    EXPECT_TRUE (writePng (snapshot(), "editor-help.png"));
    child (helpOverlay).setVisible (false);

    childAs<NuvAboutScreen> (aboutScreen).show();
    ASSERT_TRUE (pumpUntil (fadesFinished));
    EXPECT_TRUE (writePng (snapshot(), "editor-about.png"));
}
