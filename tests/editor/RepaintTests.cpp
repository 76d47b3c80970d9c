// What the 50 ms refresh asks to be redrawn: nothing while nothing changes, and exactly the
// widget whose frame changes when something does.
#include "EditorFixture.h"
#include "OpenGLSupport.h"

#include <set>

using namespace editor_test;

namespace
{
std::array<int, 4> areaOf (juce::Component& component)
{
    const auto b = component.getBounds();
    return {b.getX(), b.getY(), b.getWidth(), b.getHeight()};
}

int knobFrame (double value)
{
    return (int) (value * 96.0);
}
} // namespace

class PanelRepaints : public EditorTest
{
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";

        // The recorder takes the place that an OpenGL context would take in the window.
        overrideOpenGLDecisionForTests (false);
        openEditorOnScreen();
        refresh();
        recorder = &RepaintRecorder::installIn (*window);
        pumpFor (100); // the screen draws the newly shown window
        recorder->clear();
    }

    void TearDown() override { overrideOpenGLDecisionForTests (std::nullopt); }

    /** One refresh, and whatever it posts delivered. */
    void tick()
    {
        refresh();
        settle();
    }

    /** Waits for the window's own timer to complete a tick without causing a redraw of its own:
        the Swell knob is given a value within the frame of its parameter, which the tick then
        writes back. */
    void waitForQuietTimerTick()
    {
        auto& knob = childAs<ImgRotaryKnob> (knobSwell);
        const double value = parameter (Parameter::swell);
        const double planted =
            knobFrame (value + 1.0e-4) == knobFrame (value) ? value + 1.0e-4 : value - 1.0e-4;
        ASSERT_EQ (knobFrame (planted), knobFrame (value));
        knob.showValue (planted);
        ASSERT_TRUE (pumpUntil ([&knob, planted] { return knob.getValue() != planted; }, 5000));
    }

    RepaintRecorder* recorder = nullptr;
};

TEST_F (PanelRepaints, AnIdlePanelRedrawsNothing)
{
    for (int round = 0; round < 10; ++round)
        tick();

    // And the window's own timer, with the screen drawing whatever it is asked to meanwhile.
    for (int round = 0; round < 3; ++round)
        waitForQuietTimerTick();

    EXPECT_TRUE (recorder->areas.empty());
    EXPECT_EQ (recorder->paints, 0);
}

TEST_F (PanelRepaints, EachChangeRedrawsExactlyTheWidgetsWhoseFrameChanges)
{
    auto& engine = ProcessorTestAccess::engine (processor);
    const auto tapeAt = [&engine] (double position)
    {
        return [&engine, position] {
            TapeEngineTestAccess::placeTape (engine, (uint64_t) (position * (double) engine.getTapeLength()));
        };
    };

    // Tape frames are 1/48 of the loop and reel frames 1/24: 0.1 shows tape frame 4 and reel frame
    // 2, 0.102 the same, 0.105 tape frame 5 and still reel frame 2, 0.3 frames 14 and 7.
    tapeAt (0.1)();
    tick();
    recorder->clear();

    const struct
    {
        const char* change;
        std::function<void()> make;
        std::vector<int> redrawn;
    } cases[] = {
        {"Swell within its frame",
         [this] { hostSets (Parameter::swell, parameter (Parameter::swell) + 0.003f); },
         {}},
        {"Swell to another frame", [this] { hostSets (Parameter::swell, 0.9f); }, {knobSwell}},
        {"Head 2 on", [this] { hostSets (Parameter::head2, 0.4f); }, {btnHead2}},
        {"Head 2 at another on value", [this] { hostSets (Parameter::head2, 1.0f); }, {}},
        {"Delay off", [this] { hostSets (Parameter::delayOn, 0.0f); }, {btnDelayOnOff, led}},
        {"tape within its frame", tapeAt (0.102), {}},
        {"tape to the next frame", tapeAt (0.105), {tapeStrip}},
        {"tape and reels on", tapeAt (0.3), {tapeStrip, wheelUpper, wheelLower}},
    };

    for (const auto& c : cases)
    {
        c.make();
        tick();
        tick();

        std::set<std::array<int, 4>> expected;
        for (const int index : c.redrawn)
            expected.insert (areaOf (child (index)));

        EXPECT_EQ (recorder->areas, expected) << c.change;
        recorder->clear();
    }

    // The knob still follows its parameter exactly, whatever it redraws.
    EXPECT_EQ (childAs<ImgRotaryKnob> (knobSwell).getValue(), (double) 0.9f);
}
