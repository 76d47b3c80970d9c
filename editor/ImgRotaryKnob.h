#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Filmstrip.h"

class FrameRepaintGate;

/** A rotary knob over the range 0 to 1, drawn as one frame of a 97-frame vertical filmstrip.

    The value bubble shows the text-value suffix alone: the owner keeps the suffix set to the
    text it wants to show.
*/
class ImgRotaryKnob : public juce::Slider
{
public:
    static constexpr int numFrames = 97;

    explicit ImgRotaryKnob (juce::Image filmstrip);
    ~ImgRotaryKnob() override;

    /** Sets the value without telling anyone, as setValue with dontSendNotification does, and
        repaints only when the frame shown changes. */
    void showValue (double newValue);

    void paint (juce::Graphics& g) override;
    juce::String getTextFromValue (double value) override;

private:
    int frameForValue (double value) const;

    FrameRepaintGate& repaintGate;
    Filmstrip filmstrip;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgRotaryKnob)
};
