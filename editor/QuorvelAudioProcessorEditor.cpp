#include "QuorvelAudioProcessorEditor.h"

#include "QuorvelAudioProcessor.h"

namespace
{
constexpr int designWidth = 879;
constexpr int designHeight = 646;
} // namespace

QuorvelAudioProcessorEditor::QuorvelAudioProcessorEditor (QuorvelAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , audioProcessor (processorToEdit)
{
    setResizeLimits (615, 452, 1142, 839);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setResizable (true, true);

    // Set directly, not through the constrainer: a scale left by the 70 % size reopens one pixel
    // below the minimum height, as it always has.
    const float scale = audioProcessor.editorScale;
    setSize ((int) (scale * (float) designWidth), (int) (scale * (float) designHeight));

    mainWindow = std::make_unique<MainWindow> (audioProcessor);
    mainWindow->setBounds (0, 0, designWidth, designHeight);
    addAndMakeVisible (mainWindow.get());

    if (scale != 1.0f)
        mainWindow->setTransform (juce::AffineTransform::scale (scale));
}

QuorvelAudioProcessorEditor::~QuorvelAudioProcessorEditor() = default;

void QuorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void QuorvelAudioProcessorEditor::resized()
{
    // The constructor's own size changes come while the editor is still invisible (the wrapper
    // shows it afterwards), before the panel exists; they must not overwrite the stored scale.
    if (!isVisible())
        return;

    const float scale = (float) getWidth() / (float) designWidth;
    audioProcessor.editorScale = scale;
    mainWindow->setTransform (juce::AffineTransform::scale (scale));
}
