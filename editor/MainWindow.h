#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "ImgRotaryKnob.h"
#include "ImgToggleButton.h"
#include "NuvAboutScreen.h"
#include "StaticImage.h"

class QuorvelAudioProcessor;

/** The 879 x 646 panel: background, tape and reels, lamp, six knobs, five switches, the help
    overlay and the about screen, all placed once at fixed design coordinates. The editor scales
    the whole panel with a transform.

    Knobs and switches are tied to the parameters through their component ids (the parameter
    ids): the window listens to them, and a 50 ms timer copies the parameter values back and moves
    the tape, the reels and the lamp.
*/
class MainWindow : public juce::Component,
                   public juce::Slider::Listener,
                   public juce::Button::Listener,
                   public juce::Timer
{
public:
    explicit MainWindow (QuorvelAudioProcessor& processor);
    ~MainWindow() override;

    /** Opens the context menu on a pop-up-menu click; a left click closes the help overlay or,
        on the nameplate, shows the about screen. */
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

private:
    void addPicture (std::unique_ptr<StaticImage>& picture, const void* imageData, int imageSize,
                     int numFrames, juce::Rectangle<int> bounds);
    template <typename Control>
    void addControl (std::unique_ptr<Control>& control, const void* imageData, int imageSize,
                     juce::Rectangle<int> bounds, int row);

    void bindControls();
    juce::Component* findControl (int row) const;
    void updateKnobSuffix (juce::Slider& knob, int row);

    void showContextMenu();
    void handleMenuResult (int result);

    QuorvelAudioProcessor& processor;
    juce::OpenGLContext openGLContext;

    std::unique_ptr<StaticImage> tapeStrip, wheelUpper, wheelLower, redCap, led, repairTag, helpOverlay;
    std::unique_ptr<ImgRotaryKnob> knobInputLeft, knobInputRight, knobSwell, knobRepeat, knobTone, knobSpeed;
    std::unique_ptr<ImgToggleButton> btnDelayOnOff, btnHead1, btnHead2, btnHead3, btnToneDefeat;
    std::unique_ptr<NuvAboutScreen> aboutScreen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
