/*
 * Checks the main window's children, how clicks are routed, the order of teardown and both
 * renderers against the shared part table, with each test run through the EditorTest fixture. The
 * table `parts` is indexed by child position and gives each child's expected kind, bounds,
 * parameter and starting visibility; kindOf and idOf turn a live child into values that can be
 * compared with it. On-screen tests need a display, send mouse events through MouseDriver and take
 * any modal component as an open context menu. Renderer tests loop over renderersToTry, forcing
 * each choice with ScopedOpenGLDecision while one editor is opened and destroyed per pass.
 */
#include "EditorFixture.h"
#include "OpenGLSupport.h"

using namespace editor_test;

namespace
{
// Probes the concrete classes in turn and returns the first match. A class that is not listed
// gives nullopt, which fails against every expected kind in the table.
std::optional<Kind> kindOf (juce::Component& component)
{
    if (dynamic_cast<ImgRotaryKnob*> (&component) != nullptr)
        return Kind::knob;
    if (dynamic_cast<ImgToggleButton*> (&component) != nullptr)
        return Kind::toggle;
    if (dynamic_cast<StaticImage*> (&component) != nullptr)
        return Kind::picture;
    if (dynamic_cast<NuvAboutScreen*> (&component) != nullptr)
        return Kind::aboutScreen;
    return std::nullopt;
}

// A part with no parameter expects an empty component ID. Otherwise it expects the ID of the
// parameterDefinitions row that its parameter value indexes.
juce::String idOf (const PartLayout& part)
{
    return part.parameter ? parameterDefinitions[*part.parameter].id : "";
}

// Nothing else in these tests goes modal.
bool menuIsOpen()
{
    return juce::Component::getCurrentlyModalComponent() != nullptr;
}

// Dismisses any open menu and waits until no component is modal, so the next click in a loop finds
// no menu in its way. After pumpUntil's default timeout it returns anyway.
void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
}

// JUCE's software renderer always; OpenGL too wherever a context can be made at all, even one that
// the editor would not choose by itself (a software rasteriser's), so that its path stays tested.
std::vector<bool> renderersToTry()
{
    // An empty name from findOpenGLRenderer counts as no usable context, which leaves only the
    // software pass.
    if (findOpenGLRenderer().isNotEmpty())
        return {false, true};

    return {false};
}

// Forces the editor's OpenGL choice while it lives and sets the choice back to automatic (nullopt)
// when it is destroyed. Because of this, a failed ASSERT inside a loop pass still resets the
// decision.
struct ScopedOpenGLDecision
{
    explicit ScopedOpenGLDecision (bool withOpenGL) { overrideOpenGLDecisionForTests (withOpenGL); }
    ~ScopedOpenGLDecision() { overrideOpenGLDecisionForTests (std::nullopt); }
};
} // namespace

// numChildren is checked before anything else, so that indexing children through the part table
// stays in range. 879 by 646 is the window's design size.
TEST_F (EditorTest, WindowHoldsNineteenChildrenInOrderWithTheirPlacesIdsAndVisibility)
{
    openEditor();
    ASSERT_NE (window, nullptr);
    ASSERT_EQ (numChildren, 19);
    ASSERT_EQ (window->getNumChildComponents(), (int) numChildren);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 879, 646));

    for (const auto& expected : parts)
    {
        auto& actual = child (expected.part);
        EXPECT_EQ (kindOf (actual), expected.kind) << expected.name;
        EXPECT_EQ (actual.getBounds(), boundsOf (expected.part)) << expected.name;
        EXPECT_EQ (actual.getComponentID(), idOf (expected)) << expected.name;
        EXPECT_EQ (actual.isVisible(), expected.shownAtStart) << expected.name;
    }

    EXPECT_FALSE (child (helpOverlay).isVisible());
    EXPECT_FALSE (child (aboutScreen).isVisible());
}

// Counts, for each parameter row, how many children carry its ID. A count of 0 and a count of 2
// both fail, so the test catches an ID that is missing and one that is duplicated.
TEST_F (EditorTest, EachParameterIdNamesExactlyOneChild)
{
    openEditor();

    for (const auto& row : parameterDefinitions)
    {
        int matches = 0;
        for (auto* c : window->getChildren())
            matches += c->getComponentID() == row.id ? 1 : 0;
        EXPECT_EQ (matches, 1) << row.id;
    }
}

// childAs casts each index to one type, so knobInputLeft..knobSpeed must be contiguous knobs and
// btnDelayOnOff..btnToneDefeat contiguous toggles.
TEST_F (EditorTest, ControlsStandAtRestUntilTheFirstRefresh)
{
    openEditor();

    for (int index = knobInputLeft; index <= knobSpeed; ++index)
        EXPECT_EQ (childAs<ImgRotaryKnob> (index).getValue(), 0.0) << index;
    for (int index = btnDelayOnOff; index <= btnToneDefeat; ++index)
        EXPECT_FALSE (childAs<ImgToggleButton> (index).getToggleState()) << index;

    // Input Left, Head 3 and Delay On/Off default to on: the first refresh brings them up.
    EXPECT_TRUE (pumpUntil ([this] { return childAs<ImgRotaryKnob> (knobInputLeft).getValue() == 1.0; }));
    // Once Input Left reads 1.0, the first refresh has run, so the toggles are read without
    // waiting again.
    EXPECT_TRUE (childAs<ImgToggleButton> (btnHead3).getToggleState());
    EXPECT_TRUE (childAs<ImgToggleButton> (btnDelayOnOff).getToggleState());
}

// Scaling goes through the window's transform (see the menu tests), so setSize on the window alone
// must not lay any child out again.
TEST_F (EditorTest, ResizingTheWindowItselfMovesNoChild)
{
    openEditor();
    window->setSize (300, 200);

    for (int index = 0; index < numChildren; ++index)
        EXPECT_EQ (child (index).getBounds(), boundsOf ((Part) index)) << index;
}

// Right-clicks the centre of each child and expects a menu exactly when that child is a picture,
// that is, when the click fell through to the window. The help overlay and the about screen start
// hidden and are tested on their own further down.
TEST_F (EditorTest, PicturesAndTheBackgroundHandTheirClicksToTheWindowButControlsDoNot)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";

    openEditorOnScreen();
    // The red plate covers both reels completely; lift it to reach them.
    const auto reachable = [] (int index) { return index != wheelUpper && index != wheelLower; };

    for (int index = 0; index < numChildren; ++index)
    {
        if (index == helpOverlay || index == aboutScreen)
            continue;

        // The plate is hidden only for the two reels and shown for every other child, so each pass
        // sets the state it needs, whatever the previous pass left.
        child (redCap).setVisible (reachable (index));
        mouse->click (mouse->centreOf (child (index)), juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (menuIsOpen(), parts[index].kind == Kind::picture) << parts[index].name;
        closeMenus();
    }

    child (redCap).setVisible (true);
    // Design point (40, 600) is the background spot that the menu tests also use to open the menu.
    mouse->click (design (40.0f, 600.0f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (menuIsOpen()) << "background";
    closeMenus();

    // A shown help overlay lies over the controls and hands every click on.
    child (helpOverlay).setVisible (true);
    mouse->click (mouse->centreOf (child (knobSwell)), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (menuIsOpen()) << "help overlay";
    closeMenus();
    child (helpOverlay).setVisible (false);

    // Clicks on the about screen stay with it.
    child (aboutScreen).setVisible (true);
    // While the about screen is shown, a right click opens no menu and also hides the screen.
    mouse->click (design (40.0f, 600.0f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (menuIsOpen()) << "about screen";
    EXPECT_FALSE (child (aboutScreen).isVisible());
}

// Each click on the about screen's corner flips the repair tag. The expected values false, true,
// false therefore mean the tag starts out shown. The screen is shown again on every pass because
// the click closes it. A freshly opened editor shows the tag again, which shows that the flip
// belongs to one window only.
TEST_F (EditorTest, TheAboutScreensCornerFlipsTheRepairTagOfThisWindowOnly)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";

    openEditorOnScreen();
    auto& about = childAs<NuvAboutScreen> (aboutScreen);

    for (const bool expectedVisible : {false, true, false})
    {
        about.setVisible (true);
        mouse->click (design (860.0f, 630.0f));
        EXPECT_EQ (child (repairTag).isVisible(), expectedVisible);
        // Without this, the next click would count as a double click.
        MouseDriver::letDoubleClickWindowPass();
    }

    openEditor();
    EXPECT_TRUE (child (repairTag).isVisible());
}

// The repair tag is hidden so that it can't cover any sample point. Each of the three points must
// then match the embedded background exactly.
TEST_F (EditorTest, PaintsTheBackgroundUnderItsChildren)
{
    openEditor();
    child (repairTag).setVisible (false);
    const auto background = embedded (BinaryData::background_png, BinaryData::background_pngSize);
    const auto rendered = window->createComponentSnapshot (window->getLocalBounds(), false, 1.0f);

    for (auto point : {juce::Point<int> (10, 10), juce::Point<int> (400, 600), juce::Point<int> (870, 330)})
        EXPECT_EQ (rendered.getPixelAt (point.x, point.y), background.getPixelAt (point.x, point.y))
            << point.toString();
}

namespace
{
// Records the order in which children are deleted, as their indexes, and whether, at the first
// deletion only, the window's timer was still running and a context was still attached. Both flags
// start true, so a run that sees no deletion fails their checks. indexOf.at throws for any
// component that was not registered.
struct DeletionRecorder : juce::ComponentListener
{
    void componentBeingDeleted (juce::Component& component) override
    {
        if (order.empty())
        {
            timerRunningAtFirstDeletion = window->isTimerRunning();
            contextAttachedAtFirstDeletion = juce::OpenGLContext::getContextAttachedTo (*window) != nullptr;
        }

        order.push_back (indexOf.at (&component));
    }

    MainWindow* window = nullptr;
    std::map<juce::Component*, int> indexOf;
    std::vector<int> order;
    bool timerRunningAtFirstDeletion = true, contextAttachedAtFirstDeletion = true;
};
} // namespace

TEST_F (EditorTest, TeardownStopsTheTimerAndRenderingBeforeDeletingChildrenTopDown)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";

    for (const bool withOpenGL : renderersToTry())
    {
        const ScopedOpenGLDecision decision (withOpenGL);
        openEditorOnScreen();
        // About two periods of the 50 ms timer pass before the checks.
        pumpFor (100);

        EXPECT_TRUE (window->isTimerRunning());
        EXPECT_EQ (window->getTimerInterval(), 50);
        EXPECT_EQ (juce::OpenGLContext::getContextAttachedTo (*window) != nullptr, withOpenGL);

        DeletionRecorder recorder;
        recorder.window = window;
        for (int index = 0; index < numChildren; ++index)
        {
            recorder.indexOf[&child (index)] = index;
            child (index).addComponentListener (&recorder);
        }

        // The recorder is declared earlier in this scope, so it is still alive to hear every child
        // being deleted during the reset.
        editor.reset();

        // The reverse of the order in which the window declares them: controls, then the help
        // overlay, then the pictures.
        const std::vector<int> expected{aboutScreen,    btnToneDefeat, btnHead3,    btnHead2,   btnHead1,
                                        btnDelayOnOff,  knobSpeed,     knobTone,    knobRepeat, knobSwell,
                                        knobInputRight, knobInputLeft, helpOverlay, repairTag,  led,
                                        redCap,         wheelLower,    wheelUpper,  tapeStrip};

        EXPECT_EQ (recorder.order, expected) << "OpenGL " << withOpenGL;
        EXPECT_FALSE (recorder.timerRunningAtFirstDeletion) << "OpenGL " << withOpenGL;
        EXPECT_FALSE (recorder.contextAttachedAtFirstDeletion) << "OpenGL " << withOpenGL;
    }
}

// Left to itself, the editor must choose software rendering on the test machine. After that check,
// each available renderer is forced in turn.
TEST_F (EditorTest, OpensAndDrawsWithEitherRenderer)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";

    // By itself the editor chooses JUCE's software renderer here (no GLX, or Xvfb's software
    // rasteriser); OpenGL is tried wherever a context can be made at all.
    EXPECT_FALSE (canRenderWithOpenGL());

    for (const bool withOpenGL : renderersToTry())
    {
        const ScopedOpenGLDecision decision (withOpenGL);
        openEditorOnScreen();
        pumpFor (300); // several refreshes, painted by whichever renderer is attached

        EXPECT_TRUE (editor->isShowing());
        auto* context = juce::OpenGLContext::getContextAttachedTo (*window);
        ASSERT_EQ (context != nullptr, withOpenGL);

        if (withOpenGL)
        {
            // The native context can appear after attachment, so the test waits for it rather than
            // checking at once.
            EXPECT_TRUE (pumpUntil ([context] { return context->getRawContext() != nullptr; }));
        }
        else
        {
            // Software rendering: what a snapshot draws is what the window shows.
            const auto background = embedded (BinaryData::background_png, BinaryData::background_pngSize);
            // This snapshot includes the children, so a match at (10, 10) also shows that no child
            // covers that corner.
            const auto rendered = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            EXPECT_EQ (rendered.getPixelAt (10, 10), background.getPixelAt (10, 10));
        }

        // The editor is destroyed while this pass's decision still holds, so the next pass opens a
        // new editor under its own renderer.
        editor.reset();
    }
}
