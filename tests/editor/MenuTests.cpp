/*
 * Tests the context menu both off screen and on screen. Off screen, it walks the PopupMenu that
 * ContextMenu builds and checks the look-and-feel colours and the editor sizes that the size
 * entries' IDs stand for. On screen, the ContextMenuOnScreen fixture right-clicks bare background
 * to open the menu and picks entries through their accessibility press actions, as a user would.
 * Helpers find a menu item by its accessibility title across every desktop window. They also wait
 * until the menu has closed and its result has been delivered before a test reads any state. Left
 * clicks on the nameplate zone, given in design coordinates, are checked to show the about screen.
 */
#include "ContextMenu.h"
#include "EditorFixture.h"

using namespace editor_test;

// Flattens the menu into one text line per entry with its flags appended, so that any change of
// order, ID, text or state shows up in a single comparison.
TEST (ContextMenu, EntriesInOrderWithTheirIds)
{
    auto lookAndFeel = ContextMenu::createLookAndFeel();
    const auto menu = ContextMenu::create (*lookAndFeel);

    juce::StringArray entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.add (item.isSeparator
                         ? juce::String ("---")
                         : juce::String (item.itemID) + " " + item.text +
                               (item.isSectionHeader ? " [header]" : "") +
                               (item.subMenu != nullptr ? " [submenu]" : "") +
                               (item.isEnabled ? "" : " [disabled]") + (item.isTicked ? " [ticked]" : ""));

        // Submenus are expanded one level deep and indented by two spaces. Their entries record
        // only the enabled and ticked flags.
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                entries.add ("  " + juce::String (sub.getItem().itemID) + " " + sub.getItem().text +
                             (sub.getItem().isEnabled ? "" : " [disabled]") +
                             (sub.getItem().isTicked ? " [ticked]" : ""));
    }

    const juce::StringArray expected{"0 Nuv Quorvel [header]",
                                     "0 Window size [submenu]",
                                     "  107 70%",
                                     "  108 80%",
                                     "  109 90%",
                                     "  110 100%",
                                     "  111 110%",
                                     "  112 120%",
                                     "  113 130%",
                                     "1 Show help overlay",
                                     "---",
                                     "2 Visit Nuv web site",
                                     "3 Donate (opens in web browser)",
                                     "---",
                                     "5 About"};
    // joinIntoString prints the whole actual list on failure, one entry per line.
    EXPECT_EQ (entries, expected) << entries.joinIntoString ("\n");
}

// Checks the look-and-feel's menu colours and the two addresses that the web entries open.
TEST (ContextMenu, ColoursAndAddresses)
{
    auto lookAndFeel = ContextMenu::createLookAndFeel();
    EXPECT_EQ (lookAndFeel->findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xf0101010));
    EXPECT_EQ (lookAndFeel->findColour (juce::PopupMenu::highlightedBackgroundColourId),
               juce::Colour (0xffa0a0a0));
    EXPECT_EQ (lookAndFeel->findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xff000000));

    EXPECT_EQ (ContextMenu::webSiteAddress(), "https://www.example.com/");
    EXPECT_EQ (ContextMenu::donationAddress(), "https://www.example.com/?a=page&p=donate");
}

TEST (ContextMenu, WindowSizeIdsGiveTruncatedSizes)
{
    const struct
    {
        int id, width, height;
    } cases[] = {{107, 615, 452}, {108, 703, 516},  {109, 791, 581}, {110, 879, 646},
                 {111, 966, 710}, {112, 1054, 775}, {113, 1142, 839}};

    for (const auto& c : cases)
        EXPECT_EQ (ContextMenu::editorSizeFor (c.id), juce::Point<int> (c.width, c.height)) << c.id;
}

namespace
{
// Depth-first search for a component whose accessibility handler is a menu item with this title.
// Each child is checked before its descendants, and the first hit is returned.
juce::Component* findMenuItem (juce::Component& parent, const juce::String& title)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* handler = c->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == title)
                return c;

        if (auto* found = findMenuItem (*c, title))
            return found;
    }

    return nullptr;
}

// Searches every desktop window, since each open menu and each submenu sits in a top-level window
// of its own.
juce::Component* findMenuItem (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = findMenuItem (*desktop.getComponent (i), title))
            return found;

    return nullptr;
}

/** Picks a menu entry as a user would, through the entry's own press action. */
bool choose (const juce::String& title)
{
    // Polls until the entry exists, because a submenu's window appears only after its parent entry
    // has been pressed. Returns false if the entry never appears, and otherwise whether a press
    // action was there to run.
    juce::Component* item = nullptr;

    if (!pumpUntil ([&] { return (item = findMenuItem (title)) != nullptr; }))
        return false;

    return item->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
}

bool menuIsOpen()
{
    return juce::Component::getCurrentlyModalComponent() != nullptr;
}

/** The first and last design pixels of the nameplate's click zone, both inside it. */
struct Edges
{
    float left, top, right, bottom;
};

// Right is x + width - 1 and bottom is y + height - 1. For a zone at x 400 with width 100, left is
// 400 and right is 499, so right + 1 is the first pixel outside.
Edges nameplateEdges()
{
    const auto& zone = nameplateZone;
    return {(float) zone.x, (float) zone.y, (float) (zone.x + zone.width - 1),
            (float) (zone.y + zone.height - 1)};
}

/** Waits until the menu has closed and its result has been acted on. */
bool waitForMenuToClose()
{
    // After the close, settle lets the menu's result callback run before the caller looks at its
    // effects.
    const bool closed = pumpUntil ([] { return !menuIsOpen(); });
    settle();
    return closed;
}
} // namespace

class ContextMenuOnScreen : public EditorTest
{
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so no test of this fixture opens an
    // editor without a display.
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";

        openEditorOnScreen();
    }

    void openMenu() { mouse->click (design (40.0f, 600.0f), juce::ModifierKeys::rightButtonModifier); }

    // Moves the event clock on after every left click, so that clicks in a loop each count as
    // single clicks.
    void leftClick (float x, float y)
    {
        mouse->click (design (x, y));
        MouseDriver::letDoubleClickWindowPass();
    }

    bool overlayFullyShown()
    {
        // While the overlay fades in it is already visible, so only an alpha of 1 marks the end of
        // the fade.
        return child (helpOverlay).isVisible() && child (helpOverlay).getAlpha() == 1.0f;
    }
};

// The menu opens on release, not on press. The menu's window and its submenu's window must both
// use the configured colours.
TEST_F (ContextMenuOnScreen, OpensOnReleaseWithItsColours)
{
    mouse->press (design (40.0f, 600.0f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (menuIsOpen());

    mouse->release (design (40.0f, 600.0f));
    ASSERT_TRUE (menuIsOpen());

    auto& menuWindow = *juce::Component::getCurrentlyModalComponent();
    EXPECT_EQ (menuWindow.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xf0101010));
    EXPECT_EQ (menuWindow.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               juce::Colour (0xffa0a0a0));

    // The submenu's window draws in the same colours.
    ASSERT_TRUE (choose ("Window size"));
    juce::Component* sizeItem = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (sizeItem = findMenuItem ("110%")) != nullptr; }));
    EXPECT_EQ (sizeItem->getParentComponent()->findColour (juce::PopupMenu::backgroundColourId),
               juce::Colour (0xf0101010));
}

// 130% appears twice, so choosing the current size again must change nothing. The scale is width
// over 879, for example 966 / 879 for 110%, and the window's transform must carry the same factor
// in mat00.
TEST_F (ContextMenuOnScreen, WindowSizeEntriesResizeTheEditor)
{
    const struct
    {
        const char* entry;
        int width, height;
    } cases[] = {
        {"110%", 966, 710}, {"70%", 615, 452}, {"130%", 1142, 839}, {"130%", 1142, 839}, {"100%", 879, 646}};

    for (const auto& c : cases)
    {
        openMenu();
        ASSERT_TRUE (choose ("Window size"));
        ASSERT_TRUE (choose (c.entry)) << c.entry;
        ASSERT_TRUE (waitForMenuToClose());

        EXPECT_EQ (editor->getWidth(), c.width) << c.entry;
        EXPECT_EQ (editor->getHeight(), c.height) << c.entry;
        EXPECT_EQ (processor.editorScale, (float) c.width / 879.0f) << c.entry;
        EXPECT_EQ (window->getTransform().mat00, processor.editorScale) << c.entry;
        MouseDriver::letDoubleClickWindowPass();
    }
}

TEST_F (ContextMenuOnScreen, HelpOverlayFadesInFromTheMenuAndOutOnTheNextLeftClick)
{
    openMenu();
    ASSERT_TRUE (choose ("Show help overlay"));
    ASSERT_TRUE (pumpUntil ([this] { return child (helpOverlay).isVisible(); }));
    EXPECT_LT (child (helpOverlay).getAlpha(), 1.0f);
    ASSERT_TRUE (pumpUntil ([this] { return overlayFullyShown(); }));

    // Asking again while it is fully shown changes nothing.
    MouseDriver::letDoubleClickWindowPass();
    // The double-click window is passed first, or this right click would count as the second click
    // of the previous one.
    openMenu();
    ASSERT_TRUE (choose ("Show help overlay"));
    ASSERT_TRUE (waitForMenuToClose());
    EXPECT_TRUE (overlayFullyShown());

    // A left click on the nameplate only closes the overlay.
    MouseDriver::letDoubleClickWindowPass();
    // Point (450, 480) lies on the repair tag inside the nameplate zone. With the overlay shown,
    // the click only hides the overlay and leaves the about screen hidden.
    leftClick (450.0f, 480.0f);
    EXPECT_FALSE (child (helpOverlay).isVisible());
    EXPECT_FALSE (child (aboutScreen).isVisible());
}

TEST_F (ContextMenuOnScreen, AboutEntryShowsTheAboutScreen)
{
    openMenu();
    ASSERT_TRUE (choose ("About"));
    ASSERT_TRUE (waitForMenuToClose());

    EXPECT_TRUE (child (aboutScreen).isVisible());
    // The about screen must be the last child, so that it is drawn on top and gets clicks before
    // any other child.
    EXPECT_EQ (window->getIndexOfChildComponent (&child (aboutScreen)), window->getNumChildComponents() - 1);
}

TEST_F (ContextMenuOnScreen, DismissingTheMenuDoesNothing)
{
    openMenu();
    ASSERT_TRUE (menuIsOpen());
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitForMenuToClose());

    // Dismissing delivers no choice, so the size stays at the design width and neither the overlay
    // nor the about screen appears.
    EXPECT_EQ (editor->getWidth(), 879);
    EXPECT_FALSE (child (helpOverlay).isVisible());
    EXPECT_FALSE (child (aboutScreen).isVisible());
}

TEST_F (ContextMenuOnScreen, ClosingTheEditorWithTheMenuOpenIsSafe)
{
    openMenu();
    ASSERT_TRUE (menuIsOpen());

    editor.reset();
    // Cleared by hand once the editor is gone, so that nothing later reads the deleted window
    // through this pointer.
    window = nullptr;

    // The menu outlives the window it belongs to; choosing from it then touches nothing.
    ASSERT_TRUE (choose ("About"));
    EXPECT_TRUE (waitForMenuToClose());
}

TEST_F (ContextMenuOnScreen, LeftClicksInTheNameplateZoneShowTheAboutScreen)
{
    // Pairs each edge of the zone with the pixel just beyond it, so the zone's bounds are pinned
    // exactly.
    const auto zone = nameplateEdges();
    const struct
    {
        float x, y;
        bool shows;
    } cases[] = {{zone.left, zone.top, true},
                 {zone.right, zone.bottom, true},
                 {zone.left - 1, 500, false},
                 {zone.right + 1, 500, false},
                 {500, zone.top - 1, false},
                 {500, zone.bottom + 1, false},
                 {450, 480, true}}; // on the repair tag

    // The results must be the same whether the tag is shown or hidden, because the zone decides,
    // not the tag.
    for (const bool tagVisible : {true, false})
    {
        child (repairTag).setVisible (tagVisible);

        for (const auto& c : cases)
        {
            leftClick (c.x, c.y);
            EXPECT_EQ (child (aboutScreen).isVisible(), c.shows)
                << c.x << ", " << c.y << " tag " << tagVisible;
            child (aboutScreen).setVisible (false);
        }
    }
}

// A left or right click that closes the about screen must not also act on the nameplate or the
// background beneath it: the screen stays hidden and no menu opens.
TEST_F (ContextMenuOnScreen, AClickThatClosesTheAboutScreenDoesNotReachThePanel)
{
    for (const auto button :
         {juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier})
    {
        child (aboutScreen).setVisible (true);
        mouse->click (design (450.0f, 480.0f), button); // over the nameplate
        settle();

        EXPECT_FALSE (child (aboutScreen).isVisible());
        EXPECT_FALSE (menuIsOpen());
        MouseDriver::letDoubleClickWindowPass();
    }

    // Nor does it reach a control lying under the overlay.
    child (aboutScreen).setVisible (true);
    // settle between press and release lets the press, which closes the screen, be handled fully
    // before the release arrives. The toggle and its parameter must still be off.
    mouse->press (mouse->centreOf (child (btnHead1)));
    settle();
    mouse->release (mouse->centreOf (child (btnHead1)));
    EXPECT_FALSE (childAs<ImgToggleButton> (btnHead1).getToggleState());
    EXPECT_EQ (parameter (Parameter::head1), 0.0f);
}

// Only the point where the button goes up decides. Pressing on background and releasing on the
// nameplate shows the about screen, and the reverse does not.
TEST_F (ContextMenuOnScreen, OnlyTheReleasePointCounts)
{
    mouse->press (design (100.0f, 600.0f));
    mouse->drag (design (450.0f, 480.0f));
    mouse->release (design (450.0f, 480.0f));
    EXPECT_TRUE (child (aboutScreen).isVisible());
    child (aboutScreen).setVisible (false);
    MouseDriver::letDoubleClickWindowPass();

    mouse->press (design (450.0f, 480.0f));
    mouse->drag (design (100.0f, 600.0f));
    mouse->release (design (100.0f, 600.0f));
    EXPECT_FALSE (child (aboutScreen).isVisible());
}

// At 130% (1142 by 839) the same design edges must still bound the zone, so the zone has to scale
// with the editor rather than stay at fixed pixels.
TEST_F (ContextMenuOnScreen, TheNameplateZoneFollowsTheScale)
{
    editor->setSize (1142, 839);
    const auto zone = nameplateEdges();

    for (const auto& c :
         {std::make_tuple (zone.left, zone.top, true), std::make_tuple (zone.right, zone.bottom, true),
          std::make_tuple (zone.left - 1, 500.0f, false), std::make_tuple (500.0f, zone.bottom + 1, false)})
    {
        leftClick (std::get<0> (c), std::get<1> (c));
        EXPECT_EQ (child (aboutScreen).isVisible(), std::get<2> (c))
            << std::get<0> (c) << ", " << std::get<1> (c);
        child (aboutScreen).setVisible (false);
    }
}
