/*
 * Builds the panel's pop-up menu and the values its item ids lead to: the menu's colours, its
 * items, the editor size for a window-size id and the web addresses. create draws with a look and
 * feel that the caller keeps alive, such as one from createLookAndFeel. A chosen window-size id
 * goes to editorSizeFor, which shares the rule of the labels: the id minus 100, in tenths.
 */
#include "ContextMenu.h"

namespace ContextMenu
{
std::unique_ptr<juce::LookAndFeel_V4> createLookAndFeel()
{
    auto lookAndFeel = std::make_unique<juce::LookAndFeel_V4>();
    lookAndFeel->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xf0101010));
    lookAndFeel->setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffa0a0a0));
    lookAndFeel->setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff000000));
    return lookAndFeel;
}

juce::PopupMenu create (juce::LookAndFeel& lookAndFeel)
{
    juce::PopupMenu windowSizes;

    // Labels run from 70% to 130%: id 107 gives (107 - 100) * 10 = 70.
    for (int id = firstWindowSize; id <= lastWindowSize; ++id)
        windowSizes.addItem (id, juce::String ((id - 100) * 10) + "%");

    // Only the top level gets the look and feel: JUCE hands it on to the submenu's window.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Nuv Quorvel");
    menu.addSubMenu ("Window size", windowSizes);
    menu.addItem (showHelpOverlay, "Show help overlay");
    menu.addSeparator();
    menu.addItem (visitWebSite, "Visit Nuv web site");
    menu.addItem (donate, "Donate (opens in web browser)");
    menu.addSeparator();
    menu.addItem (about, "About");
    return menu;
}

juce::Point<int> editorSizeFor (int windowSizeId)
{
    // Id 107 gives a scale near 0.7, and the truncation gives 615 x 452; id 110 gives 879 x 646.
    const float scale = ((float) windowSizeId - 100.0f) * 0.1f;
    return {(int) (scale * 879.0f), (int) (scale * 646.0f)};
}

juce::String webSiteAddress()
{
    return juce::String ("https://") + JucePlugin_ManufacturerWebsite + "/";
}

juce::String donationAddress()
{
    return webSiteAddress() + "?a=page&p=donate";
}
} // namespace ContextMenu
