/*
 * Draws a toggle button from a two-frame filmstrip and flips its state on each release of a mouse
 * button that is not the pop-up-menu button. mouseDown sets isPressed and mouseUp clears it; while
 * it is set, paint keeps the last frame and showToggleState drops its repaint.
 */
#include "ImgToggleButton.h"

#include "FrameRepaintGate.h"

ImgToggleButton::ImgToggleButton (juce::Image image)
    : repaintGate (FrameRepaintGate::installIn (*this))
    , filmstrip (std::move (image), numFrames)
{
}

ImgToggleButton::~ImgToggleButton() = default;

int ImgToggleButton::frameForToggleState() const
{
    // Off gives frame 0, on gives frame 1.
    return (numFrames - 1) * (getToggleState() ? 1 : 0);
}

void ImgToggleButton::showToggleState (bool shouldBeOn)
{
    repaintGate.apply (isPressed || shouldBeOn == getToggleState(),
                       [&] { setToggleState (shouldBeOn, juce::dontSendNotification); });
}

void ImgToggleButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    isPressed = true;
}

void ImgToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    isPressed = false;
    // Unlike showToggleState, this tells the listeners, so the flip reaches whatever listens to
    // the button.
    setToggleState (!getToggleState(), juce::sendNotification);
    // Set before the repaint, since isPressed is already false and paint would derive the same
    // frame.
    currentFrame = frameForToggleState();
    repaint();
}

void ImgToggleButton::paint (juce::Graphics& g)
{
    if (!isPressed)
        currentFrame = frameForToggleState();

    filmstrip.drawFrame (g, currentFrame);
}
