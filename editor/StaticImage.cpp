#include "StaticImage.h"

StaticImage::StaticImage (juce::Image image, int frameCount)
    : filmstrip (std::move (image), frameCount)
{
}

StaticImage::~StaticImage() = default;

void StaticImage::setPosition (float position)
{
    const int frame = (int) (((float) filmstrip.getNumFrames() - 1.0f) * position);

    // The refresh hands the same position over and over while the tape stands still: only a new
    // frame is worth drawing.
    if (frame == currentFrame)
        return;

    currentFrame = frame;
    repaint();
}

void StaticImage::paint (juce::Graphics& g)
{
    if (filmstrip.isNull())
    {
        g.fillAll (juce::Colour (0xff000000));
        return;
    }

    filmstrip.drawFrame (g, currentFrame);
}
