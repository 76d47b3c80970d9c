// Finds a program's top-level window on the X display and asks it to close, the way a window
// manager does when the user clicks the window's close button.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

class ProgramWindow
{
public:
    // Connects to the display named by DISPLAY; isConnected() says whether that worked.
    ProgramWindow();
    ~ProgramWindow();

    ProgramWindow (const ProgramWindow&) = delete;
    ProgramWindow& operator= (const ProgramWindow&) = delete;

    bool isConnected() const noexcept { return display != nullptr; }

    // Waits until the process shows a mapped top-level window with exactly this title.
    bool waitForWindow (pid_t pid, const std::string& title, std::chrono::milliseconds timeout);

    // Sends WM_DELETE_WINDOW to the window found by waitForWindow.
    bool requestClose();

private:
    unsigned long findWindow (pid_t pid, const std::string& title);
    unsigned long findWindowUnguarded (pid_t pid, const std::string& title);

    struct _XDisplay* display = nullptr;
    unsigned long window = 0;
};
