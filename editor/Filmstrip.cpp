/*
 * Slices one image into equal vertical frames and copies the chosen frame to the origin of a
 * graphics context.
 */
#include "Filmstrip.h"

Filmstrip::Filmstrip (juce::Image stripImage, int frameCount)
    : image (std::move (stripImage))
    , numFrames (frameCount)
{
    if (image.isValid())
    {
        frameWidth = image.getWidth();
        // Integer division: rows left below the last whole frame are never drawn.
        frameHeight = image.getHeight() / numFrames;
    }
}

void Filmstrip::drawFrame (juce::Graphics& g, int frame) const
{
    g.drawImage (image, 0, 0, frameWidth, frameHeight, 0, frame * frameHeight, frameWidth, frameHeight,
                 false);
}
