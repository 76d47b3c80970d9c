#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's pop-up menu: window sizes from 70 % to 130 %, the help overlay, the maker's web
    pages and the about screen. */
namespace ContextMenu
{
enum ItemId
{
    showHelpOverlay = 1,
    visitWebSite = 2,
    donate = 3,
    about = 5,
    // A window-size id minus 100 is the scale in tenths.
    firstWindowSize = 107,
    lastWindowSize = 113
};

/** The menu's colours: a near-black translucent background with a grey highlight. */
std::unique_ptr<juce::LookAndFeel_V4> createLookAndFeel();

/** The menu drawn with the given look and feel, which must outlive it and its windows. */
juce::PopupMenu create (juce::LookAndFeel& lookAndFeel);

/** The editor size for a window-size id, computed in single precision and truncated, as the
    scale menu always has. */
juce::Point<int> editorSizeFor (int windowSizeId);

/** The root page of the maker's web site, and its donation page. */
juce::String webSiteAddress();
juce::String donationAddress();
} // namespace ContextMenu
