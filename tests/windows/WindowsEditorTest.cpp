// The shared code as the Windows files carry it, under Wine without a display: the embedded
// pictures decode through the cross-built image libraries, and the editor paints its panel from
// them. (Wine shows an OpenGL window black on screen, so the panel is drawn here in software.)
#include "QuorvelAudioProcessor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
int bigEndianAt (const char* data, int offset)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data + offset);
    return (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

TEST (WindowsPictures, EveryEmbeddedPictureDecodesAtItsStoredSize)
{
    ASSERT_GT (BinaryData::namedResourceListSize, 0);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        ASSERT_GT (size, 24) << name;

        // Width and height from the PNG's header chunk.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), bigEndianAt (data, 16)) << name;
        EXPECT_EQ (image.getHeight(), bigEndianAt (data, 20)) << name;
    }
}

TEST (WindowsEditor, PaintsThePanelFromItsPictures)
{
    QuorvelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getWidth(), 879);
    ASSERT_EQ (editor->getHeight(), 646);

    const auto rendered = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto file = juce::File (QUORVEL_WINDOWS_RENDER);
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (rendered, out));
    }

    // The panel's background shows where no control covers it.
    const auto background =
        juce::ImageFileFormat::loadFrom (BinaryData::background_png, (size_t) BinaryData::background_pngSize);
    ASSERT_TRUE (background.isValid());
    int matching = 0, compared = 0;
    for (int y = 5; y < 646; y += 37)
        for (int x = 5; x < 879; x += 41)
        {
            ++compared;
            matching += rendered.getPixelAt (x, y) == background.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_GT (matching, compared / 2) << "the rendering is in " << file.getFullPathName();

    editor.reset();
}
} // namespace
