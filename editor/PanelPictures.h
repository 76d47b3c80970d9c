#pragma once

#include <juce_graphics/juce_graphics.h>

#include "Panel.h"

namespace Panel
{
/** The embedded picture of a file of resources/ ("knob.png"), decoded once through JUCE's image
    cache and shared with every other user; a null image when there is no such file. */
juce::Image embeddedPicture (const char* fileName);

/** The picture of a part of the panel; a null image for a part without one. */
juce::Image pictureOf (const PartLayout& part);

inline juce::Rectangle<int> rectangleOf (const Bounds& b)
{
    return {b.x, b.y, b.width, b.height};
}
} // namespace Panel
