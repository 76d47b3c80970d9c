#pragma once

/** True when the editor can render through OpenGL on this machine.

    Attaching an OpenGL context where none can be made (a remote X display without GLX, a host
    running without GL, Windows without a driver) leaves the window black or crashes inside the
    driver, so the editor only attaches one after this check; otherwise JUCE's software renderer
    draws it. The answer is worked out once, on the message thread, and kept.
*/
bool canRenderWithOpenGL();
