/*
 * Draws a slider as the filmstrip frame chosen by its value. The owner's refresh sets the value
 * through showValue, which drops the repaint when the frame stays the same.
 */
#include "ImgRotaryKnob.h"

#include "FrameRepaintGate.h"

ImgRotaryKnob::ImgRotaryKnob (juce::Image image)
    : repaintGate (FrameRepaintGate::installIn (*this))
    , filmstrip (std::move (image), numFrames)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.0);
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (128);
}

ImgRotaryKnob::~ImgRotaryKnob() = default;

// With the range 0 to 1 and 97 frames, 0.5 maps to frame 48, and only 1.0 reaches frame 96.
int ImgRotaryKnob::frameForValue (double value) const
{
    const double lowest = getMinimum();
    const double highest = getMaximum();

    // Truncation, not rounding: the last frame shows only at the very top of the range.
    return (int) ((value - lowest) / (highest - lowest) * (numFrames - 1));
}

void ImgRotaryKnob::showValue (double newValue)
{
    // Clamped to the range that setValue also keeps, so the frame compared is the one that will be
    // drawn.
    const double limited = juce::jlimit (getMinimum(), getMaximum(), newValue);
    repaintGate.apply (frameForValue (limited) == frameForValue (getValue()),
                       [&] { setValue (newValue, juce::dontSendNotification); });
}

void ImgRotaryKnob::paint (juce::Graphics& g)
{
    // Recomputed from the value JUCE holds at draw time, not from the last showValue.
    currentFrame = frameForValue (getValue());

    filmstrip.drawFrame (g, currentFrame);
}

juce::String ImgRotaryKnob::getTextFromValue (double)
{
    return getTextValueSuffix();
}
