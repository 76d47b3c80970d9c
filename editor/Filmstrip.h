#pragma once

#include <juce_graphics/juce_graphics.h>

/** A vertical strip of equal frames, frame 0 at the top: how every moving or switching picture of
    the panel is stored. Each widget chooses the frame; the strip draws it.

    A frame is copied 1:1 with its top-left corner at the origin, without filling anything first,
    so transparent pixels let whatever lies behind show. A null image draws nothing, and its frame
    size is never taken.
*/
class Filmstrip
{
public:
    /** numFrames must be at least 1. */
    Filmstrip (juce::Image image, int numFrames);

    int getNumFrames() const { return numFrames; }
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }
    bool isNull() const { return image.isNull(); }

    /** A frame beyond the strip draws nothing: its source lies outside the image. */
    void drawFrame (juce::Graphics& g, int frame) const;

private:
    juce::Image image;
    int numFrames;
    int frameWidth = 0;
    int frameHeight = 0;
};
