/*
 * On Linux and BSD a non-blocking pipe carries quit signals to the message thread. The constructor
 * registers the pipe's read end with the event loop before it installs forwardSignal. takeRequests
 * drains the pipe and calls the callback. The destructor restores the earlier handlers before it
 * closes the pipe. Elsewhere only the callback is stored.
 */
#include "StandaloneQuitSignals.h"

#if JUCE_LINUX || JUCE_BSD

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The handler's only state: the pipe's write end, set before the handlers go in and cleared
// after they are gone.
volatile sig_atomic_t signalPipe = -1;

void forwardSignal (int)
{
    // write may change errno while the interrupted code relies on it, so errno is put back
    // afterwards.
    const auto savedErrno = errno;
    const char request = 1;

    // A full pipe already holds requests enough.
    [[maybe_unused]] const auto written = write (signalPipe, &request, 1);
    errno = savedErrno;
}
} // namespace

StandaloneQuitSignals::StandaloneQuitSignals (std::function<void()> callback)
    : onQuitRequest (std::move (callback))
{
    int ends[2];

    if (pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readEnd = ends[0];
    writeEnd = ends[1];
    signalPipe = writeEnd;
    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { takeRequests(); });

    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset (&action.sa_mask);
    // SA_RESTART lets system calls that a signal interrupted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &action, &previousActions[i]);
}

StandaloneQuitSignals::~StandaloneQuitSignals()
{
    if (readEnd < 0)
        return;

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &previousActions[i], nullptr);

    // This is cleared only after the old handlers are back, so no handler of this object can write
    // to a pipe that is closing.
    signalPipe = -1;
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    close (readEnd);
    close (writeEnd);
}

void StandaloneQuitSignals::takeRequests()
{
    char requests[64];

    // Because the read end does not block, the loop ends once the pipe is empty, so several
    // signals that arrive before the loop runs give one callback.
    while (read (readEnd, requests, sizeof (requests)) > 0)
    {
    }

    onQuitRequest();
}

#else

StandaloneQuitSignals::StandaloneQuitSignals (std::function<void()> callback)
    : onQuitRequest (std::move (callback))
{
}

StandaloneQuitSignals::~StandaloneQuitSignals() = default;

#endif
