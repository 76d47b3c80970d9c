#include "StandaloneProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

StandaloneProgram::StandaloneProgram()
    // Test programs start at the same moment, so the name must not depend on what exists yet.
    : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("quorvel-standalone-home-" + juce::Uuid().toString()))
{
    home.getChildFile (".config").createDirectory();
}

StandaloneProgram::~StandaloneProgram()
{
    process.reset();
    home.deleteRecursively();
}

juce::File StandaloneProgram::getSettingsFolder() const
{
    return home.getChildFile (".config");
}

juce::File StandaloneProgram::getSettingsFile() const
{
    return getSettingsFolder().getChildFile ("Quorvel.settings");
}

std::unique_ptr<juce::PropertiesFile> StandaloneProgram::openSettings() const
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quorvel";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return std::make_unique<juce::PropertiesFile> (getSettingsFile(), options);
}

bool StandaloneProgram::start (const std::map<std::string, std::string>& extraEnvironment)
{
    auto environment = extraEnvironment;
    environment["HOME"] = home.getFullPathName().toStdString();
    environment["XDG_CONFIG_HOME"] = home.getChildFile (".config").getFullPathName().toStdString();

    // In a sanitizer build the program is checked for memory errors but not for leaks: at exit the
    // system's OpenGL driver, unloaded by then, leaves blocks that can be neither attributed nor
    // suppressed. The in-process tests check the product's own code for leaks.
    const char* sanitizerOptions = std::getenv ("ASAN_OPTIONS");
    environment["ASAN_OPTIONS"] =
        (sanitizerOptions != nullptr ? std::string (sanitizerOptions) + ":" : std::string()) +
        "detect_leaks=0";

    process =
        std::make_unique<ChildProgram> (std::vector<std::string>{QUORVEL_STANDALONE_BINARY}, environment,
                                        home.getChildFile ("program.log").getFullPathName().toStdString());
    return process->hasStarted();
}

bool StandaloneProgram::waitForWindow (std::chrono::milliseconds timeout)
{
    return process != nullptr && window.waitForWindow (process->getPid(), "Quorvel", timeout);
}

bool StandaloneProgram::waitForOtherWindow (const std::string& title, std::chrono::milliseconds timeout)
{
    ProgramWindow other;
    return process != nullptr && other.waitForWindow (process->getPid(), title, timeout);
}

std::optional<int> StandaloneProgram::closeAndWait()
{
    if (process == nullptr || !window.requestClose())
        return std::nullopt;

    return process->waitForExit (std::chrono::seconds (20));
}

juce::String StandaloneProgram::getLog() const
{
    return home.getChildFile ("program.log").loadFileAsString();
}

juce::MemoryBlock makeDefaultStateChunk()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    return chunk;
}
