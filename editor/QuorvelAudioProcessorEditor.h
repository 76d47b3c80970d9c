#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "MainWindow.h"

class QuorvelAudioProcessor;

/** The plug-in editor: shows the fixed 879 x 646 panel scaled as a whole by the editor's width,
    resizable between 70 % and 130 % at the panel's aspect ratio, and remembers the last scale in
    the processor so that the next editor opens at about the same size. */
class QuorvelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuorvelAudioProcessorEditor (QuorvelAudioProcessor& processor);
    ~QuorvelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QuorvelAudioProcessor& audioProcessor;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelAudioProcessorEditor)
};
