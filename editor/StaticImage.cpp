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
    currentFrame = (int) (((float) numFrames - 1.0f) * position);

    if (numFrames >= 2)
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
