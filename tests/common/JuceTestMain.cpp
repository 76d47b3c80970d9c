// gtest main for test programs that use JUCE: the GUI and message-thread singletons exist for
// the whole run, and the current thread is the message thread.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    // Without an application object JUCE leaves Xlib's default error handler in place, and a
    // harmless X error (a BadAtom on a bare Xvfb) would end the process. Pretending that an
    // application may exist makes JUCE install its own handler.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    return result;
}
