#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Filmstrip.h"

/** A picture showing one frame of a vertical filmstrip, chosen from a position between 0 and 1.

    Without an image it fills itself with opaque black. It has no mouse handling of its own.
*/
class StaticImage : public juce::Component
{
public:
    /** numFrames must be at least 1. */
    StaticImage (juce::Image filmstrip, int numFrames);
    ~StaticImage() override;

    /** Chooses the frame for a position from 0 to 1 (the last frame only at 1.0) and repaints
        when that frame differs from the one shown. */
    void setPosition (float position);

    void paint (juce::Graphics& g) override;

private:
    Filmstrip filmstrip;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StaticImage)
};
