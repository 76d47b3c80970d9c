/*
 * Finds a given process's top-level window by walking the root window's children on one Xlib
 * connection, and matches each one on _NET_WM_PID, the raw WM_NAME bytes and its mapped state. It
 * then sends that window a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. waitForWindow
 * must succeed before requestClose, since it stores the window that requestClose targets. Both the
 * search and the send run under a handler that ignores X errors, restored only after XSync has
 * collected the errors of those requests.
 */
#include "ProgramWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

// The close protocol's atoms are not made here: the program must understand a close request
// on a bare X server where nobody made them before it started.
ProgramWindow::ProgramWindow()
{
    // Null when DISPLAY is unset or the server cannot be reached; waitForWindow and requestClose
    // then return false without touching X.
    display = XOpenDisplay (nullptr);
}

ProgramWindow::~ProgramWindow()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

namespace
{
bool readPid (Display* display, Window window, pid_t& pid)
{
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    // Asks for one 32-bit CARDINAL item; Xlib hands back format-32 data as longs, which is why it
    // is read through an unsigned long.
    const bool found = XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &count, &remaining, &data) == Success &&
                       data != nullptr && count == 1 && format == 32;
    if (found)
        pid = static_cast<pid_t> (*reinterpret_cast<unsigned long*> (data));

    if (data != nullptr)
        XFree (data);

    return found;
}

// JUCE names its windows in UTF-8 (type UTF8_STRING), which XFetchName does not read.
bool hasTitle (Display* display, Window window, const std::string& title)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    // The length is in 32-bit units, so at most 1024 bytes are read; a longer title comes back cut
    // short and never equals the wanted one.
    const bool matches = XGetWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType,
                                             &type, &format, &count, &remaining, &data) == Success &&
                         data != nullptr && format == 8 &&
                         std::string (reinterpret_cast<const char*> (data), count) == title;

    if (data != nullptr)
        XFree (data);

    return matches;
}

// Returning 0 drops the error, so the failing request just reports failure to its caller.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

bool isMapped (Display* display, Window window)
{
    XWindowAttributes attributes{};
    // A window that vanished makes the query return 0, and IsViewable also excludes unmapped
    // windows and windows with an unmapped ancestor.
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}
} // namespace

unsigned long ProgramWindow::findWindow (pid_t pid, const std::string& title)
{
    // Other programs' windows may go away while they are looked at; the queries on them then
    // fail, which Xlib's default handler would answer by ending this process.
    const auto previousHandler = XSetErrorHandler (ignoreXError);
    const auto result = findWindowUnguarded (pid, title);
    // Errors arrive asynchronously, so they are flushed while ignoreXError is still installed;
    // otherwise the default handler would receive them later.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return result;
}

unsigned long ProgramWindow::findWindowUnguarded (pid_t pid, const std::string& title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // Only direct children of the root are checked.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;

    unsigned long result = 0;

    // Stops at the first child that passes all checks.
    for (unsigned int i = 0; i < count && result == 0; ++i)
    {
        pid_t windowPid = 0;
        if (readPid (display, children[i], windowPid) && windowPid == pid &&
            hasTitle (display, children[i], title) && isMapped (display, children[i]))
            result = children[i];
    }

    if (children != nullptr)
        XFree (children);

    return result;
}

bool ProgramWindow::waitForWindow (pid_t pid, const std::string& title, std::chrono::milliseconds timeout)
{
    if (display == nullptr)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + timeout;

    // Also stores the match in window for requestClose. The deadline is checked only after a
    // failed search, so a zero timeout still makes one attempt.
    while ((window = findWindow (pid, title)) == 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return true;
}

bool ProgramWindow::requestClose()
{
    if (display == nullptr || window == 0)
        return false;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;

    const auto previousHandler = XSetErrorHandler (ignoreXError);
    // A nonzero result means the event was sent, not that the program closed.
    const bool sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return sent;
}
