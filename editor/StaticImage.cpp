#include "StaticImage.h"

StaticImage::StaticImage (juce::Image image, int frameCount)
    : filmstrip (std::move (image))
    , numFrames (frameCount)
{
    if (filmstrip.isValid())
    {
        frameWidth = filmstrip.getWidth();
        frameHeight = filmstrip.getHeight() / numFrames;
    }
}

StaticImage::~StaticImage() = default;

void StaticImage::setPosition (float position)
{
    const int frame = (int) (((float) numFrames - 1.0f) * position);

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

    g.drawImage (filmstrip, 0, 0, frameWidth, frameHeight, 0, currentFrame * frameHeight, frameWidth,
                 frameHeight, false);
}
