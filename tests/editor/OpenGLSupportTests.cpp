// Whether the editor renders through OpenGL, and what finding that out leaves behind.
#include <gtest/gtest.h>

// After gtest, whose own names clash with the X headers' macros.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <GL/glx.h>

#include "EditorTestSupport.h"
#include "OpenGLSupport.h"

using namespace editor_test;

namespace
{
// Any non-empty value of the variable marks a run whose display has no OpenGL. It changes what the
// renderer test expects and skips the context test.
bool expectNoOpenGL()
{
    return juce::SystemStats::getEnvironmentVariable ("QUORVEL_EXPECT_NO_OPENGL", {}).isNotEmpty();
}

/** A context of the test's own, current on this thread on a hidden window, as a host's might be. */
class OwnCurrentContext
{
public:
    // Takes the first double-buffered RGBA framebuffer config on the default screen, makes a 4 by
    // 4 window that is never mapped, and makes a new context current on it. If no config matches,
    // it returns with every field zero, so `current` stays false.
    OwnCurrentContext()
    {
        auto* x11 = juce::X11Symbols::getInstance();
        // JUCE's X lock is held for the whole sequence, because the display is the one JUCE itself
        // draws through.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, None};
        int numConfigs = 0;
        auto* configs = glXChooseFBConfig (display, x11->xDefaultScreen (display), attributes, &numConfigs);

        if (configs == nullptr || numConfigs == 0)
            return;

        auto* visual = glXGetVisualFromFBConfig (display, configs[0]);
        const auto root = x11->xRootWindow (display, visual->screen);
        XSetWindowAttributes windowAttributes{};
        // The window needs a colormap for the chosen visual. Its id is kept so that the destructor
        // can free it.
        windowAttributes.colormap = colormap =
            x11->xCreateColormap (display, root, visual->visual, AllocNone);
        window = x11->xCreateWindow (display, root, 0, 0, 4, 4, 0, visual->depth, InputOutput, visual->visual,
                                     CWColormap, &windowAttributes);
        // A direct context that shares objects with no other context.
        context = glXCreateNewContext (display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        // The visual info and the config list are needed only until the window and context exist.
        x11->xFree (visual);
        x11->xFree (configs);
        // True only when the context was created and made current on the window.
        current = context != nullptr && glXMakeCurrent (display, window, context);
    }

    // Releases the thread's current context first, then destroys the context, the window and the
    // colormap, each only if it was created. This lets an early return in the constructor still
    // tear down cleanly.
    ~OwnCurrentContext()
    {
        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        glXMakeCurrent (display, None, nullptr);

        if (context != nullptr)
            glXDestroyContext (display, context);
        if (window != 0)
            x11->xDestroyWindow (display, window);
        if (colormap != 0)
            x11->xFreeColormap (display, colormap);
    }

    // The display belongs to JUCE's windowing system and is shared with it, not opened separately.
    Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    Colormap colormap = 0;
    Window window = 0;
    GLXContext context = nullptr;
    // A test checks this before relying on the context being current.
    bool current = false;
};
} // namespace

TEST (OpenGLRendering, SoftwareRasterisersCountAsNoOpenGL)
{
    const struct
    {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"GDI Generic", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1660/PCIe/SSE2", false},
        {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
        {"", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (isSoftwareRenderer (c.renderer), c.software) << c.renderer;
}

TEST (OpenGLRendering, IsNotUsedWhereTheDisplayOffersOnlyASoftwareRasteriserOrNone)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";

    // Xvfb's GLX is Mesa's software rasteriser; the no-GLX run has no OpenGL at all.
    const auto renderer = findOpenGLRenderer();

    if (expectNoOpenGL())
        EXPECT_TRUE (renderer.isEmpty()) << renderer;
    else
        EXPECT_TRUE (isSoftwareRenderer (renderer)) << renderer;

    // In either kind of run, OpenGL is refused: there is either no renderer or only a software
    // one.
    EXPECT_FALSE (canRenderWithOpenGL());
}

// Asking for the renderer has to restore whatever context was current before, whether that was
// none or a host's own context together with its drawable.
TEST (OpenGLRendering, FindingTheRendererLeavesTheThreadsContextAsItWas)
{
    if (!haveDisplay() || expectNoOpenGL())
        GTEST_SKIP() << "needs a display with OpenGL";

    // Nothing may be current at the start, or the first comparison would prove nothing.
    ASSERT_EQ (glXGetCurrentContext(), nullptr);
    EXPECT_TRUE (findOpenGLRenderer().isNotEmpty());
    EXPECT_EQ (glXGetCurrentContext(), nullptr);

    OwnCurrentContext own;
    ASSERT_TRUE (own.current);
    EXPECT_TRUE (findOpenGLRenderer().isNotEmpty());
    EXPECT_EQ (glXGetCurrentContext(), own.context);
    EXPECT_EQ (glXGetCurrentDrawable(), own.window);
    // A renderer string after the call shows that the restored context still answers GL calls.
    EXPECT_NE (glGetString (GL_RENDERER), nullptr);
}
