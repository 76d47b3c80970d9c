#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "OpenGLSupport.h"

#if JUCE_LINUX || JUCE_BSD
#include <GL/glx.h>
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

    const int attributes[] = {GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_ALPHA_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              16,
                              None};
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
#endif
} // namespace

bool canRenderWithOpenGL()
{
    JUCE_ASSERT_MESSAGE_THREAD

#if JUCE_LINUX || JUCE_BSD
    static const bool available = canCreateGlxContext();
    return available;
#else
    return true;
#endif
}
