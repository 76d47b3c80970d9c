#include "ImgRotaryKnob.h"

ImgRotaryKnob::ImgRotaryKnob (juce::Image image)
    : filmstrip (std::move (image))
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.0);
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (128);

    if (filmstrip.isValid())
    {
        frameWidth = filmstrip.getWidth();
        frameHeight = filmstrip.getHeight() / numFrames;
    }
}

ImgRotaryKnob::~ImgRotaryKnob() = default;

void ImgRotaryKnob::paint (juce::Graphics& g)
{
    const double value = getValue();
    const double lowest = getMinimum();
    const double highest = getMaximum();

    // Truncation, not rounding: the last frame shows only at the very top of the range.
    currentFrame = (int) ((value - lowest) / (highest - lowest) * (numFrames - 1));

    g.drawImage (filmstrip, 0, 0, frameWidth, frameHeight, 0, currentFrame * frameHeight, frameWidth,
                 frameHeight, false);
}

juce::String ImgRotaryKnob::getTextFromValue (double)
{
    return getTextValueSuffix();
}
