#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Filmstrip.h"

class FrameRepaintGate;

/** An on/off switch drawn from a two-frame vertical filmstrip (frame 0 off, frame 1 on).

    The switch flips its own state once per release of the mouse button, wherever the pointer is
    then; JUCE's own click handling is bypassed so that a click never flips it twice. The
    pop-up-menu button is ignored entirely. While a button is held, the frame shown stays put
    even if the state is changed from outside.
*/
class ImgToggleButton : public juce::ToggleButton
{
public:
    static constexpr int numFrames = 2;

    explicit ImgToggleButton (juce::Image filmstrip);
    ~ImgToggleButton() override;

    /** Sets the toggle state without telling anyone, as setToggleState with dontSendNotification
        does, and repaints only when the frame shown changes: not while a mouse button holds it. */
    void showToggleState (bool shouldBeOn);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int frameForToggleState() const;

    FrameRepaintGate& repaintGate;

    bool isPressed = false;
    Filmstrip filmstrip;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgToggleButton)
};
