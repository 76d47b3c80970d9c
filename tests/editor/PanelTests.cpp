// The panel's table against the pictures it names and against the copy that the artwork
// generator draws around.
#include <gtest/gtest.h>

#include "ImgRotaryKnob.h"
#include "ImgToggleButton.h"
#include "PanelPictures.h"
#include "ParameterDefinitions.h"

using namespace Panel;

namespace
{
// Gives the kind's name as it is written into the exported layout. The empty string is returned
// only for a value outside the enumeration.
const char* kindName (Kind kind)
{
    switch (kind)
    {
        case Kind::picture:
            return "picture";
        case Kind::knob:
            return "knob";
        case Kind::toggle:
            return "toggle";
        case Kind::aboutScreen:
            return "aboutScreen";
    }

    return "";
}

// A null pointer becomes the bare JSON null. Any other text is wrapped in quotes and inserted as
// it stands, without escaping.
juce::String quoted (const char* text)
{
    return text != nullptr ? "\"" + juce::String (text) + "\"" : "null";
}

// Returns only the four fields, without braces, so that callers can place them inside a larger
// object.
juce::String boundsJson (const Bounds& b)
{
    return juce::String::formatted ("\"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d", b.x, b.y, b.width,
                                    b.height);
}

/** The table as the artwork generator reads it: one part to a line, so that a change shows as
    the line of that part. */
juce::String exportedLayout()
{
    juce::StringArray lines;
    lines.add ("{");
    lines.add ("  \"panel\": {\"width\": " + juce::String (width) + ", \"height\": " + juce::String (height) +
               "},");
    lines.add ("  \"nameplateZone\": {" + boundsJson (nameplateZone) + "},");
    lines.add ("  \"parts\": [");

    // Writes one object per line. The comma goes after every part whose part index is not the
    // last, so this relies on each part.part being its position in parts. The parameter's id is
    // looked up only for parts that have a parameter.
    for (const auto& part : parts)
        lines.add ("    {\"name\": " + quoted (part.name) + ", \"kind\": " + quoted (kindName (part.kind)) +
                   ", \"picture\": " + quoted (part.picture) + ", \"frames\": " + juce::String (part.frames) +
                   ", " + boundsJson (part.bounds) + ", \"parameter\": " +
                   quoted (part.parameter ? parameterDefinitions[*part.parameter].id : nullptr) +
                   ", \"shownAtStart\": " + (part.shownAtStart ? "true" : "false") + "}" +
                   (part.part + 1 < numParts ? "," : ""));

    lines.add ("  ]");
    lines.add ("}");
    // Lines are joined with line feeds and end with one, matching the file written with "\n"
    // endings below.
    return lines.joinIntoString ("\n") + "\n";
}
} // namespace

// Every part except the about screen names a strip whose frames are stacked vertically, each frame
// the size of the part's bounds. For example, a part 40 pixels high with 2 frames needs a picture
// 80 pixels high. The about screen names no picture at all.
TEST (PanelTable, EachPartIsOneFrameOfItsPicture)
{
    for (const auto& part : parts)
    {
        if (part.kind == Kind::aboutScreen)
        {
            EXPECT_EQ (part.picture, nullptr);
            continue;
        }

        const auto picture = pictureOf (part);
        ASSERT_TRUE (picture.isValid()) << part.name << ": " << part.picture;
        EXPECT_EQ (picture.getWidth(), part.bounds.width) << part.name;
        EXPECT_EQ (picture.getHeight(), part.bounds.height * part.frames) << part.name;
    }
}

TEST (PanelTable, PartsLieOnThePanelAndOverlaysCoverIt)
{
    for (const auto& part : parts)
    {
        const auto& b = part.bounds;
        EXPECT_TRUE (b.x >= 0 && b.y >= 0 && b.x + b.width <= width && b.y + b.height <= height) << part.name;
    }

    // Both overlays must start hidden and cover the whole panel exactly.
    for (const auto overlay : {helpOverlay, aboutScreen})
    {
        const auto& b = parts[overlay].bounds;
        EXPECT_TRUE (b.x == 0 && b.y == 0 && b.width == width && b.height == height) << parts[overlay].name;
        EXPECT_FALSE (parts[overlay].shownAtStart);
    }
}

TEST (PanelTable, KnobsAndSwitchesEachHoldAParameterOfTheirOwn)
{
    // Counts, for each parameter, how many controls hold it.
    std::array<int, numParameters> controls{};

    for (const auto& part : parts)
    {
        const bool isControl = part.kind == Kind::knob || part.kind == Kind::toggle;
        // A part holds a parameter exactly when it is a knob or a toggle.
        ASSERT_EQ (part.parameter.has_value(), isControl) << part.name;

        if (isControl)
            ++controls[(size_t) *part.parameter];
    }

    // Every parameter must have exactly one control, so a parameter with none or with two fails
    // here.
    for (int index = 0; index < numParameters; ++index)
        EXPECT_EQ (controls[(size_t) index], 1) << parameterDefinitions[index].id;
}

TEST (PanelTable, TheArtworkGeneratorReadsTheSameLayout)
{
    const auto exported = exportedLayout();
    const juce::File fresh (QUORVEL_PANEL_LAYOUT_EXPORT);
    // The fresh export is written before the comparison, so it is there to copy when the two files
    // differ. It is written as plain text with no header and with line-feed endings.
    ASSERT_TRUE (fresh.replaceWithText (exported, false, false, "\n"));

    const juce::File committed (QUORVEL_PANEL_LAYOUT_JSON);
    ASSERT_TRUE (committed.existsAsFile()) << committed.getFullPathName();
    EXPECT_EQ (committed.loadFileAsString(), exported)
        << "the table in editor/Panel.h has changed: copy " << fresh.getFullPathName() << " to "
        << committed.getFullPathName() << " and regenerate the pictures (tools/artwork/generate.py)";
}
