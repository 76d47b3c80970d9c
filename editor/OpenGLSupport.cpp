#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "OpenGLSupport.h"

#if JUCE_LINUX || JUCE_BSD
#include <GL/glx.h>
#elif JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <GL/gl.h>
#include <cstdlib>
#endif

namespace
{
std::optional<bool> decisionForTests;

#if JUCE_LINUX || JUCE_BSD
// The pixel format that JUCE's OpenGL context asks for by default: a display that offers it can
// host the editor's context.
GLXFBConfig* chooseDefaultConfigs (Display* display, int& numConfigs)
{
    // clang-format off
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT,
                               GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                               GLX_DOUBLEBUFFER, True,
                               GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                               GLX_DEPTH_SIZE, 16,
                               None };
    // clang-format on
    return glXChooseFBConfig (display, juce::X11Symbols::getInstance()->xDefaultScreen (display), attributes,
                              &numConfigs);
}

// Puts the thread's current context back as it was, whatever the caller had made current.
class RestoreCurrentGlxContext
{
public:
    explicit RestoreCurrentGlxContext (Display* displayForRelease)
        : releaseDisplay (displayForRelease)
        , display (glXGetCurrentDisplay())
        , context (glXGetCurrentContext())
        , drawDrawable (glXGetCurrentDrawable())
        , readDrawable (glXGetCurrentReadDrawable())
    {
    }

    ~RestoreCurrentGlxContext()
    {
        if (context != nullptr && display != nullptr)
            glXMakeContextCurrent (display, drawDrawable, readDrawable, context);
        else
            glXMakeCurrent (releaseDisplay, None, nullptr);
    }

private:
    Display* releaseDisplay;
    Display* display;
    GLXContext context;
    GLXDrawable drawDrawable, readDrawable;

    JUCE_DECLARE_NON_COPYABLE (RestoreCurrentGlxContext)
};

// A context is only told its renderer while current, and making it current needs a drawable:
// a one-pixel window that is never mapped, so nothing appears on screen.
juce::String readRendererOfConfig (Display* display, GLXFBConfig config)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* visual = glXGetVisualFromFBConfig (display, config);

    if (visual == nullptr)
        return {};

    const auto root = x11->xRootWindow (display, visual->screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = x11->xCreateColormap (display, root, visual->visual, AllocNone);
    attributes.border_pixel = 0;
    const auto window = x11->xCreateWindow (display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput,
                                            visual->visual, CWBorderPixel | CWColormap, &attributes);
    x11->xFree (visual);

    juce::String renderer;

    if (auto context = glXCreateNewContext (display, config, GLX_RGBA_TYPE, nullptr, True))
    {
        {
            const RestoreCurrentGlxContext restore (display);

            if (glXMakeCurrent (display, window, context))
                if (const auto* name = reinterpret_cast<const char*> (glGetString (GL_RENDERER)))
                    renderer = juce::String::fromUTF8 (name);
        }

        glXDestroyContext (display, context);
    }

    x11->xDestroyWindow (display, window);
    x11->xFreeColormap (display, attributes.colormap);
    x11->xSync (display, False);
    return renderer;
}

// The probe runs on a connection of its own: the driver that it loads and everything the driver
// keeps per connection (Mesa's llvmpipe keeps a pool of threads) go away when it is closed, and
// the editor's own connection never sees a context.
juce::String findGlxRenderer()
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* editorDisplay = juce::XWindowSystem::getInstance()->getDisplay();

    if (editorDisplay == nullptr)
        return {};

    juce::String displayName;
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        displayName = DisplayString (editorDisplay);
    }

    auto* display = x11->xOpenDisplay (displayName.toRawUTF8());

    if (display == nullptr)
        return {};

    juce::String renderer;
    int errorBase = 0, eventBase = 0;

    if (glXQueryExtension (display, &errorBase, &eventBase))
    {
        int numConfigs = 0;

        if (auto* configs = chooseDefaultConfigs (display, numConfigs))
        {
            if (numConfigs > 0)
                renderer = readRendererOfConfig (display, configs[0]);

            x11->xFree (configs);
        }
    }

    x11->xCloseDisplay (display);
    return renderer;
}
#elif JUCE_WINDOWS
// Under Wine an attached context's render thread can keep the program from quitting (and its child
// window shows black in screenshots), while JUCE's software rendering works there.
bool isRunningUnderWine()
{
    auto* ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

// Without a driver (remote sessions, bare virtual machines) Windows offers only its GDI OpenGL
// 1.1, which has no shaders, and JUCE's OpenGL renderer draws nothing with it: such a context
// counts as no context.
juce::String findWglRenderer()
{
    auto* window = CreateWindowExW (0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    GetModuleHandleW (nullptr), nullptr);

    if (window == nullptr)
        return {};

    auto* dc = GetDC (window);
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof (format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.cAlphaBits = 8;
    format.cDepthBits = 16;
    format.iLayerType = PFD_MAIN_PLANE;

    juce::String renderer;
    const int formatIndex = ChoosePixelFormat (dc, &format);

    if (formatIndex != 0 && SetPixelFormat (dc, formatIndex, &format))
    {
        if (auto context = wglCreateContext (dc))
        {
            auto* previousDc = wglGetCurrentDC();
            auto previousContext = wglGetCurrentContext();

            if (wglMakeCurrent (dc, context))
            {
                const auto* version = reinterpret_cast<const char*> (glGetString (GL_VERSION));
                const auto* name = reinterpret_cast<const char*> (glGetString (GL_RENDERER));

                if (version != nullptr && std::atoi (version) >= 2 && name != nullptr)
                    renderer = juce::String::fromUTF8 (name);

                wglMakeCurrent (previousDc, previousContext);
            }

            wglDeleteContext (context);
        }
    }

    ReleaseDC (window, dc);
    DestroyWindow (window);
    return renderer;
}
#endif
} // namespace

juce::String findOpenGLRenderer()
{
    JUCE_ASSERT_MESSAGE_THREAD

#if JUCE_LINUX || JUCE_BSD
    return findGlxRenderer();
#elif JUCE_WINDOWS
    return isRunningUnderWine() ? juce::String() : findWglRenderer();
#else
    return "unknown";
#endif
}

bool isSoftwareRenderer (const juce::String& rendererName)
{
    // Mesa's rasterisers (llvmpipe, softpipe, the classic swrast), the name Mesa gives its
    // software path elsewhere, Windows' own GDI renderer, and the software adapters of Direct3D
    // (WARP) and of Chrome (SwiftShader) that OpenGL-over-Direct3D and -Vulkan layers report.
    for (const auto* marker : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "GDI Generic",
                               "Microsoft Basic Render Driver", "SwiftShader"})
        if (rendererName.containsIgnoreCase (marker))
            return true;

    return false;
}

bool canRenderWithOpenGL()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (decisionForTests.has_value())
        return *decisionForTests;

    static const bool worthIt = []
    {
        const auto renderer = findOpenGLRenderer();
        return renderer.isNotEmpty() && !isSoftwareRenderer (renderer);
    }();
    return worthIt;
}

void overrideOpenGLDecisionForTests (std::optional<bool> decision)
{
    decisionForTests = decision;
}
