#pragma once

#include <optional>

#include <juce_core/juce_core.h>

/** True when the editor should render through OpenGL on this machine.

    Attaching an OpenGL context where none can be made (a remote X display without GLX, a host
    running without GL, Windows without a driver) leaves the window black or crashes inside the
    driver. Where the only OpenGL is a software rasteriser (Mesa's llvmpipe in a virtual machine
    or on a box without GPU drivers, Windows' GDI renderer) it works, but drawing each frame on the
    CPU costs many times what JUCE's software renderer costs. In both cases JUCE's software
    renderer draws the editor. The answer is worked out once, on the message thread, and kept.
*/
bool canRenderWithOpenGL();

/** The renderer name (GL_RENDERER) of a throwaway context made for this display, or an empty
    string where no usable context can be made.

    The context is made current on a hidden one-pixel drawable just long enough to read the name,
    then destroyed, and whatever context the calling thread had current before (a host's, say) is
    current again afterwards. Call it on the message thread.
*/
juce::String findOpenGLRenderer();

/** True for the renderer names of software rasterisers. */
bool isSoftwareRenderer (const juce::String& rendererName);

/** Replaces the kept answer of canRenderWithOpenGL, or restores it with std::nullopt: lets tests
    run the OpenGL path on a display whose only OpenGL is a software rasteriser. */
void overrideOpenGLDecisionForTests (std::optional<bool> decision);
