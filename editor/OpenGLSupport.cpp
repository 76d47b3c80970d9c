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
#if JUCE_LINUX || JUCE_BSD
// Makes (and throws away) a context with the pixel format that JUCE's OpenGL context asks
// for by default: a display that passes this can host the editor's context.
bool canCreateGlxContext()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    int errorBase = 0, eventBase = 0;

    if (!glXQueryExtension (display, &errorBase, &eventBase))
        return false;

    // clang-format off
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT,
                               GLX_DOUBLEBUFFER, True,
                               GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                               GLX_DEPTH_SIZE, 16,
                               None };
    // clang-format on
    int numConfigs = 0;
    auto* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes, &numConfigs);

    if (configs == nullptr)
        return false;

    auto context =
        numConfigs > 0 ? glXCreateNewContext (display, configs[0], GLX_RGBA_TYPE, nullptr, True) : nullptr;
    juce::X11Symbols::getInstance()->xFree (configs);

    if (context == nullptr)
        return false;

    glXDestroyContext (display, context);
    return true;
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
// 1.1, which has no shaders, and JUCE's OpenGL renderer draws nothing with it.
bool canCreateWglContextWithShaders()
{
    auto* window = CreateWindowExW (0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    GetModuleHandleW (nullptr), nullptr);

    if (window == nullptr)
        return false;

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

    bool usable = false;
    const int formatIndex = ChoosePixelFormat (dc, &format);

    if (formatIndex != 0 && SetPixelFormat (dc, formatIndex, &format))
    {
        if (auto context = wglCreateContext (dc))
        {
            if (wglMakeCurrent (dc, context))
            {
                const auto* version = reinterpret_cast<const char*> (glGetString (GL_VERSION));
                usable = version != nullptr && std::atoi (version) >= 2;
                wglMakeCurrent (nullptr, nullptr);
            }

            wglDeleteContext (context);
        }
    }

    ReleaseDC (window, dc);
    DestroyWindow (window);
    return usable;
}
#endif
} // namespace

bool canRenderWithOpenGL()
{
    JUCE_ASSERT_MESSAGE_THREAD

#if JUCE_LINUX || JUCE_BSD
    static const bool available = canCreateGlxContext();
    return available;
#elif JUCE_WINDOWS
    static const bool available = !isRunningUnderWine() && canCreateWglContextWithShaders();
    return available;
#else
    return true;
#endif
}
