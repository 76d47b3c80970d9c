#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <iterator>

#if JUCE_LINUX || JUCE_BSD
#include <signal.h>
#endif

/** Turns the signals that ask a program to end into a call on the message thread, so that the
    standalone program ends as its close button ends it, settings saved: SIGTERM (logout, `kill`),
    SIGINT (Ctrl+C in its terminal) and SIGHUP (its terminal closed).

    A handler may do next to nothing safely, so it only writes a byte into a pipe whose other
    end the message loop watches. A second signal of the same kind ends the program the default
    way, for when the quit itself does not finish. Where these signals do not exist the object
    does nothing.
*/
class StandaloneQuitSignals
{
public:
    /** Installs the handlers; the callback is called on the message thread for each request. */
    explicit StandaloneQuitSignals (std::function<void()> onQuitRequest);

    /** Puts back the handlers that were there before. */
    ~StandaloneQuitSignals();

    StandaloneQuitSignals (const StandaloneQuitSignals&) = delete;
    StandaloneQuitSignals& operator= (const StandaloneQuitSignals&) = delete;

private:
    std::function<void()> onQuitRequest;

#if JUCE_LINUX || JUCE_BSD
    static constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

    void takeRequests();

    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previousActions[std::size (handledSignals)]{};
#endif
};
