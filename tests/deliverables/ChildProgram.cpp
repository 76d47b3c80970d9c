/*
 * Starts a program with fork and execve, sends its output to a log file and its input to
 * /dev/null, and keeps its process id so it can be polled, waited for and signalled. isRunning is
 * the only place that reaps the child: once waitpid reports it, the decoded status goes into
 * exitStatus, and every later call treats the process as ended. waitForExit and sendSignal both go
 * through isRunning, and the destructor uses them to send SIGTERM and then SIGKILL, waiting up to
 * five seconds after each.
 */
#include "ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace
{
// Inherited variables named in changes are dropped and re-added with their new values, so each
// name appears once: PATH=/a with a change to /b gives only PATH=/b.
std::vector<std::string> mergedEnvironment (const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> result;

    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = text.substr (0, text.find ('='));
        if (changes.count (name) == 0)
            result.push_back (text);
    }

    for (const auto& [name, value] : changes)
        result.push_back (name + "=" + value);

    return result;
}

// The pointers point into texts, so they are valid only while texts lives unchanged; the trailing
// nullptr ends the array as execve requires.
std::vector<char*> pointersTo (std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back (text.data());
    pointers.push_back (nullptr);
    return pointers;
}

// A child ended by SIGTERM (15) gives 143.
int decodeStatus (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    return 128 + WTERMSIG (status);
}
} // namespace

ChildProgram::ChildProgram (const std::vector<std::string>& commandLine,
                            const std::map<std::string, std::string>& environmentChanges,
                            const std::string& logFile)
{
    // Everything the child needs is prepared before fork, so that the child only calls
    // async-signal-safe functions.
    auto arguments = commandLine;
    auto environment = mergedEnvironment (environmentChanges);
    auto argumentPointers = pointersTo (arguments);
    auto environmentPointers = pointersTo (environment);

    // O_CLOEXEC keeps the parent's descriptor out of the new program, and the dup2 copies do not
    // inherit the flag, so stdout and stderr still reach the log; if open fails, the child keeps
    // the parent's output.
    const int logDescriptor = open (logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    // If fork fails, pid stays -1, so hasStarted and isRunning both return false.
    pid = fork();

    if (pid == 0)
    {
        // Its own process group, so that a terminal's signals meant for the test leave it alone.
        setpgid (0, 0);

        if (logDescriptor >= 0)
        {
            dup2 (logDescriptor, STDOUT_FILENO);
            dup2 (logDescriptor, STDERR_FILENO);
        }

        const int nullInput = open ("/dev/null", O_RDONLY);
        if (nullInput >= 0)
            dup2 (nullInput, STDIN_FILENO);

        // execve does not search PATH, so the first argument must be a path to the program.
        execve (argumentPointers[0], argumentPointers.data(), environmentPointers.data());
        // Reached only when execve fails; _exit skips the exit handlers and buffer flushes that
        // fork copied from the parent.
        _exit (127);
    }

    if (logDescriptor >= 0)
        close (logDescriptor);
}

ChildProgram::~ChildProgram()
{
    if (!isRunning())
        return;

    sendSignal (SIGTERM);
    if (waitForExit (std::chrono::seconds (5)))
        return;

    sendSignal (SIGKILL);
    waitForExit (std::chrono::seconds (5));
}

bool ChildProgram::isRunning()
{
    // A reaped child is never waited for again.
    if (pid <= 0 || exitStatus)
        return false;

    int status = 0;
    const auto result = waitpid (pid, &status, WNOHANG);

    if (result == pid)
    {
        exitStatus = decodeStatus (status);
        return false;
    }

    // A waitpid error (-1) also counts as not running.
    return result == 0;
}

std::optional<int> ChildProgram::waitForExit (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (isRunning())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;

        // Polls every 20 ms, so the timeout is honoured to within about that.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return exitStatus;
}

void ChildProgram::sendSignal (int signalNumber)
{
    // No signal is sent once the child has been reaped.
    if (isRunning())
        kill (pid, signalNumber);
}
