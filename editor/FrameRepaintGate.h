#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Lets a filmstrip widget drop the repaints that JUCE asks for while it is given a new value
    that leaves the frame it shows as it is (a knob's value moving within one frame, say), so that
    the refresh redraws nothing on screen that would look the same.

    It sits in the widget as its cached image, the hook through which JUCE lets a component decide
    whether a repaint reaches the screen. Outside `apply` it passes every repaint on, and it always
    paints the widget exactly as JUCE does without one.
*/
class FrameRepaintGate final : public juce::CachedComponentImage
{
public:
    /** Makes a gate for the widget and installs it there; the widget owns it. */
    static FrameRepaintGate& installIn (juce::Component& widget)
    {
        auto* gate = new FrameRepaintGate (widget);
        widget.setCachedComponentImage (gate);
        return *gate;
    }

    /** Runs the change; any repaint it asks for is dropped when keepsFrame is true. */
    template <typename Change>
    void apply (bool keepsFrame, Change&& change)
    {
        const juce::ScopedValueSetter<bool> hold (closed, keepsFrame);
        change();
    }

    void paint (juce::Graphics& g) override { widget.paintEntireComponent (g, false); }
    bool invalidateAll() override { return !closed; }
    bool invalidate (const juce::Rectangle<int>&) override { return !closed; }
    void releaseResources() override {}

private:
    explicit FrameRepaintGate (juce::Component& widgetToPaint)
        : widget (widgetToPaint)
    {
    }

    juce::Component& widget;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (FrameRepaintGate)
};
