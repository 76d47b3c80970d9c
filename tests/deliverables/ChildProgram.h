// A program that a test starts and owns: it runs with a few environment variables replaced, its
// output goes to a log file, and it never outlives the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ChildProgram
{
public:
    ChildProgram (const std::vector<std::string>& commandLine,
                  const std::map<std::string, std::string>& environmentChanges, const std::string& logFile);

    // Ends the program if it still runs: first asks it to terminate, then kills it.
    ~ChildProgram();

    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;

    pid_t getPid() const noexcept { return pid; }
    bool hasStarted() const noexcept { return pid > 0; }
    bool isRunning();

    // The exit code, or 128 + the signal number when a signal ended it; nothing if the program
    // still runs when the time is up.
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

    void sendSignal (int signalNumber);

private:
    pid_t pid = -1;
    std::optional<int> exitStatus;
};
