#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "ImgRotaryKnob.h"
#include "ImgToggleButton.h"
#include "NuvAboutScreen.h"
#include "Panel.h"
#include "ParameterDefinitions.h"
#include "StaticImage.h"

class QuorvelAudioProcessor;

/** The 879 x 646 panel: background, tape and reels, lamp, six knobs, five switches, the help
    overlay and the about screen, built from the table in Panel.h and placed once at its design
    coordinates. The editor scales the whole panel with a transform.

    Knobs and switches carry their parameter's id as component id; the window listens to them,
    and a 50 ms timer copies the parameter values back into the control it holds for each
    parameter and moves the tape, the reels and the lamp.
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
    void addPart (const Panel::PartLayout& part);
    void addPicture (const Panel::PartLayout& part);
    /** Makes the knob or switch of a part, owned by its kind's array and found by its parameter. */
    template <typename Control, size_t numOfKind>
    void addControl (const Panel::PartLayout& part, std::array<std::unique_ptr<Control>, numOfKind>& owned,
                     std::array<Control*, numParameters>& byParameter);
    void addAboutScreen (const Panel::PartLayout& part);
    std::unique_ptr<StaticImage>* pictureSlot (Panel::Part part);

    void bindControls();
    void bindKnob (ImgRotaryKnob& knob, int index);
    void updateKnobSuffix (juce::Slider& knob, int index);

    void showContextMenu();
    void handleMenuResult (int result);

    QuorvelAudioProcessor& processor;
    juce::OpenGLContext openGLContext;

    // Released in the reverse of this order: the about screen, the switches and knobs from the
    // last in the table to the first, the help overlay, then the pictures.
    std::unique_ptr<StaticImage> tapeStrip, wheelUpper, wheelLower, redCap, led, repairTag, helpOverlay;
    std::array<std::unique_ptr<ImgRotaryKnob>, Panel::count (Panel::Kind::knob)> knobs;
    std::array<std::unique_ptr<ImgToggleButton>, Panel::count (Panel::Kind::toggle)> toggles;
    std::unique_ptr<NuvAboutScreen> aboutScreen;

    // The control of each parameter, held for the refresh instead of being searched for by id on
    // every tick; null where a parameter has no control of that kind.
    std::array<ImgRotaryKnob*, numParameters> knobOf{};
    std::array<ImgToggleButton*, numParameters> toggleOf{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
