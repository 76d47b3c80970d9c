#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

/** The about overlay: a photograph of the unit with the credits and the version line in a dark
    box, covering the whole 879 x 646 panel.

    show() fades it in; any click on it fades it out. A press in the bottom-right 40 x 40 corner
    calls onCornerClick.
*/
class NuvAboutScreen : public juce::Component
{
public:
    NuvAboutScreen();
    ~NuvAboutScreen() override;

    /** Rebuilds the text, brings the overlay to the front and fades it in over 500 ms. */
    void show();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onCornerClick;

private:
    std::unique_ptr<juce::Label> lblVersionInfo;
    juce::Rectangle<int> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NuvAboutScreen)
};
