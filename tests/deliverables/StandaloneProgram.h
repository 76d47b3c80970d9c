// The built standalone program, started with a private home folder so that its settings file
// lands in a temporary folder of the test.
#pragma once

#include "ChildProgram.h"
#include "ProgramWindow.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <string>

class StandaloneProgram
{
public:
    StandaloneProgram();
    ~StandaloneProgram();

    // Where the program keeps its settings: JUCE's settings file, named after the application.
    juce::File getSettingsFile() const;
    std::unique_ptr<juce::PropertiesFile> openSettings() const;

    // The folder of the private home that holds the settings file.
    juce::File getSettingsFolder() const;

    bool start (const std::map<std::string, std::string>& extraEnvironment = {});
    bool waitForWindow (std::chrono::milliseconds timeout = std::chrono::seconds (30));

    // Waits for another top-level window of the program, such as a message box.
    bool waitForOtherWindow (const std::string& title, std::chrono::milliseconds timeout);

    // Closes the window as its close button does and waits for the program to end.
    std::optional<int> closeAndWait();

    ChildProgram& getProcess() { return *process; }
    juce::String getLog() const;

private:
    juce::File home;
    std::unique_ptr<ChildProgram> process;
    ProgramWindow window;
};

// The state chunk of a freshly made processor of the shared code.
juce::MemoryBlock makeDefaultStateChunk();
