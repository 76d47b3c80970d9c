// The VST3 wrapper asks this before it applies a saved state: a chunk that the processor would
// refuse must not change the wrapper's own bypass state either.
#include "StateChunkReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
bool juce_pluginAcceptsState (AudioProcessor&, const void* data, int sizeInBytes)
{
    return StateChunkReader::isAcceptableChunk (data, sizeInBytes);
}
} // namespace juce
