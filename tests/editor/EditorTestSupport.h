#pragma once

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor_test
{
/** GUI tests need an X server; without one they skip instead of crashing. */
inline bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

/** Runs the message loop until the condition holds or the timeout passes; returns the
    condition's last result. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until everything posted so far has been delivered (a menu's result, an
    asynchronous update), without waiting any longer. */
inline void settle()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    pumpUntil ([delivered] { return *delivered; });
}

/** A filmstrip whose every pixel tells its own row and column, so that a drawn frame can be
    traced back to the exact rows it came from. */
inline juce::Image makeStrip (int width, int frameHeight, int numFrames)
{
    juce::Image strip (juce::Image::ARGB, width, frameHeight * numFrames, true);

    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = 0; x < width; ++x)
            strip.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (y & 0xff), (juce::uint8) (y >> 8),
                                            (juce::uint8) (0x40 + x), (juce::uint8) 0xff));

    return strip;
}

/** Renders the component alone, at its own size and without its transform. */
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
}

inline bool sameFrame (const juce::Image& rendered, const juce::Image& strip, int frameHeight, int frame)
{
    if (rendered.getWidth() != strip.getWidth() || rendered.getHeight() != frameHeight)
        return false;

    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
            if (rendered.getPixelAt (x, y).getARGB() !=
                strip.getPixelAt (x, frame * frameHeight + y).getARGB())
                return false;

    return true;
}

/** The frame of the strip that the component draws, or -1 when it matches none. */
inline int shownFrame (juce::Component& component, const juce::Image& strip, int frameHeight)
{
    const auto rendered = render (component);

    for (int frame = 0; frame * frameHeight < strip.getHeight(); ++frame)
        if (sameFrame (rendered, strip, frameHeight, frame))
            return frame;

    return -1;
}

/** Sits in a component as its cached image and records every area of it that is asked to be
    redrawn, then passes the request on; painting stays the component's own. Whatever a child
    asks to redraw arrives here too, so it tells at once, without waiting for the screen, which
    changes reach the screen. */
struct RepaintRecorder final : juce::CachedComponentImage
{
    /** Installs a recorder in the component, which owns it. */
    static RepaintRecorder& installIn (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        return *recorder;
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        owner.paintEntireComponent (g, false);
    }

    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.insert ({area.getX(), area.getY(), area.getWidth(), area.getHeight()});
        return true;
    }

    void releaseResources() override {}

    void clear()
    {
        areas.clear();
        paints = 0;
    }

    /** Whether the action asks for any redraw. */
    template <typename Action>
    bool repaintsAfter (Action&& action)
    {
        clear();
        action();
        return !areas.empty();
    }

    juce::Component& owner;
    std::set<std::array<int, 4>> areas;
    int paints = 0;

private:
    explicit RepaintRecorder (juce::Component& component)
        : owner (component)
    {
    }
};

/** Sends mouse events through a window's peer, the way the windowing system delivers them, so
    that JUCE's own mouse handling (hit testing, listeners, drags, click counting) runs.

    The events carry the times of a clock of the tests' own, which never runs behind the real one
    and is shared by every driver: JUCE counts clicks by these times, so a test lets the
    double-click window pass by moving this clock on instead of waiting. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& topLevelComponent)
        : window (topLevelComponent)
    {
    }

    void move (juce::Point<float> position) { send (position, {}); }

    void press (juce::Point<float> position,
                juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        send (position,
              juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags()));
    }

    void drag (juce::Point<float> position) { send (position, juce::ModifierKeys::currentModifiers); }

    void release (juce::Point<float> position)
    {
        send (position, juce::ModifierKeys::currentModifiers.withoutMouseButtons());
    }

    void click (juce::Point<float> position,
                juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        press (position, buttons);
        release (position);
    }

    /** Position of a point of `component`, in the window's own coordinates. */
    juce::Point<float> at (juce::Component& component, juce::Point<float> local) const
    {
        return window.getLocalPoint (&component, local);
    }

    juce::Point<float> centreOf (juce::Component& component) const
    {
        return at (component, component.getLocalBounds().toFloat().getCentre());
    }

    /** Moves the event clock beyond JUCE's double-click window, so that the next press starts a
        new click instead of adding to the last one. */
    static void letDoubleClickWindowPass() { clock() += juce::MouseEvent::getDoubleClickTimeout() + 1; }

    /** Keyboard modifiers held for the following events (e.g. alt), on top of the buttons. */
    static void holdKeys (juce::ModifierKeys keys)
    {
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withOnlyMouseButtons().withFlags (keys.getRawFlags());
    }

private:
    void send (juce::Point<float> position, juce::ModifierKeys mods)
    {
        auto* peer = window.getPeer();
        jassert (peer != nullptr);
        juce::ModifierKeys::currentModifiers = mods;
        clock() = juce::jmax (clock() + 1, juce::Time::currentTimeMillis());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, clock());
    }

    static juce::int64& clock()
    {
        static juce::int64 milliseconds = 0;
        return milliseconds;
    }

    juce::Component& window;
};

/** Puts a component on the screen as its own top-level window at the top-left corner, with the
    real pointer parked out of its way so that no real pointer event interferes. */
inline void showOnDesktop (juce::Component& component)
{
    juce::Desktop::setMousePosition ({1279, 1023});
    component.setTopLeftPosition (0, 0);
    component.addToDesktop (0);
    component.setVisible (true);
    pumpUntil ([&] { return component.isShowing(); });
    pumpFor (50);
}
} // namespace editor_test
