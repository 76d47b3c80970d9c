// The built plug-in in JUCE's own VST3 hosting, set up as a JUCE-based host sets it up: the
// host's scan of the plug-in file, then instances made from what the scan found. Shared by the
// host tests of both platforms.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace JuceVst3Host
{
/** The plug-in as JUCE's hosting is given it: on Linux the bundle folder (the library lies in
    Contents/<architecture>/ inside it); on Windows the library itself, since JUCE's Windows
    hosting finds nothing in the bundle folder under Wine. */
inline juce::File pluginFile()
{
#if JUCE_WINDOWS
    return juce::File (QUORVEL_VST3_BINARY);
#else
    return juce::File (QUORVEL_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
#endif
}

/** What the host's scan of the plug-in file finds, when it finds exactly one plug-in. */
inline std::optional<juce::PluginDescription> scan()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, pluginFile().getFullPathName());
    if (found.size() != 1)
        return std::nullopt;
    return *found[0];
}

/** A new instance as the host makes one for the given rate and block size; a failure is reported
    to the running test with the host's reason. */
inline std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& description,
                                                                  double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

inline juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in,
                                                 const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout result;
    result.inputBuses.add (in);
    result.outputBuses.add (out);
    return result;
}

inline juce::AudioProcessor::BusesLayout stereoLayout()
{
    return layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
}

/** The state the host saves for the instance. */
inline juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}
} // namespace JuceVst3Host
