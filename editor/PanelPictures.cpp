/*
 * Looks up embedded pictures by their resources/ file name, scanning every embedded file, and
 * decodes a match through JUCE's image cache.
 */
#include "PanelPictures.h"

#include <BinaryData.h>

#include <cstring>

namespace Panel
{
juce::Image embeddedPicture (const char* fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // The match is on the file's original name, but the data is fetched by the generated
        // resource name at the same index.
        if (std::strcmp (BinaryData::originalFilenames[i], fileName) != 0)
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        return juce::ImageCache::getFromMemory (data, size);
    }

    return {};
}

juce::Image pictureOf (const PartLayout& part)
{
    return part.picture != nullptr ? embeddedPicture (part.picture) : juce::Image();
}
} // namespace Panel
