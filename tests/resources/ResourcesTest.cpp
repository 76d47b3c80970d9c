// The embedded pictures: format, frame layout, transparency, caching and a few content checks
// that catch a strip drawn in the wrong order or direction. Also writes previews into the build
// tree for looking at: contact sheets of every strip, and the panel dressed with all its pictures.
#include <BinaryData.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "Panel.h"

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
// One row per embedded PNG. The strip stacks `frames` frames vertically, each `width` by
// `frameHeight`, so the decoded image is `width` wide and `frameHeight * frames` tall.
struct Picture
{
    const char* name;
    const char* data;
    int size;
    int width;
    int frameHeight;
    int frames;
    int colourType; // 2 = RGB, 6 = RGBA
};

// Test output names the picture rather than dumping the bytes of its table row.
void PrintTo (const Picture& p, std::ostream* out)
{
    *out << p.name;
}

// Built once, on the first call, as a function-local static. The parameterised suite, the name
// lookup and the cache test all index this same table, so its order names the failures in the
// cache test.
const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> table{
        {"background.png", BinaryData::background_png, BinaryData::background_pngSize, 879, 646, 1, 6},
        {"knob.png", BinaryData::knob_png, BinaryData::knob_pngSize, 85, 85, 97, 6},
        {"push.png", BinaryData::push_png, BinaryData::push_pngSize, 48, 48, 2, 2},
        {"switch.png", BinaryData::switch_png, BinaryData::switch_pngSize, 41, 56, 2, 6},
        {"led.png", BinaryData::led_png, BinaryData::led_pngSize, 85, 85, 2, 2},
        {"tapemove.png", BinaryData::tapemove_png, BinaryData::tapemove_pngSize, 590, 222, 49, 6},
        {"wheel.png", BinaryData::wheel_png, BinaryData::wheel_pngSize, 60, 60, 25, 6},
        {"redcap.png", BinaryData::redcap_png, BinaryData::redcap_pngSize, 110, 222, 1, 6},
        {"repair_tape.png", BinaryData::repair_tape_png, BinaryData::repair_tape_pngSize, 215, 58, 1, 6},
        {"help_overlay.png", BinaryData::help_overlay_png, BinaryData::help_overlay_pngSize, 879, 646, 1, 6},
        {"About_bkg.png", BinaryData::About_bkg_png, BinaryData::About_bkg_pngSize, 879, 646, 1, 2},
    };
    return table;
}

// Linear search by file name; the first match wins. An unknown name throws std::out_of_range
// carrying that name, so a misspelt name ends its test with an exception instead of reading a
// wrong row.
const Picture& picture (const juce::String& name)
{
    for (const auto& p : pictures())
        if (name == p.name)
            return p;
    throw std::out_of_range (name.toStdString());
}

// The stream reads the embedded bytes in place (no internal copy). Each call decodes afresh,
// bypassing ImageCache, and gives an invalid image if decoding fails.
juce::Image decode (const Picture& p)
{
    juce::MemoryInputStream stream (p.data, (size_t) p.size, false);
    return juce::PNGImageFormat().decodeImage (stream);
}

// Frame n starts at row n * frameHeight; for example, knob frame 24 starts at y = 24 * 85 = 2040.
// The frame index is not range-checked.
juce::Image frameOf (const juce::Image& strip, const Picture& p, int frame)
{
    return strip.getClippedImage ({0, frame * p.frameHeight, p.width, p.frameHeight});
}

uint32_t bigEndian32 (const char* bytes)
{
    // Reading through uint8_t keeps bytes above 0x7f from sign-extending when they are shifted.
    const auto* b = reinterpret_cast<const uint8_t*> (bytes);
    // Most significant byte first, as PNG stores it: bytes 00 00 03 6F give 3 * 256 + 111 = 879.
    return (uint32_t (b[0]) << 24) | (uint32_t (b[1]) << 16) | (uint32_t (b[2]) << 8) | b[3];
}

// Sums the absolute red, green, blue and alpha differences of every pixel and divides by four
// times the pixel count, giving 0 for identical images and at most 255. b must be at least as
// large as a.
double meanAbsoluteDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y);
            const auto pb = b.getPixelAt (x, y);
            sum += std::abs (pa.getRed() - pb.getRed()) + std::abs (pa.getGreen() - pb.getGreen()) +
                   std::abs (pa.getBlue() - pb.getBlue()) + std::abs (pa.getAlpha() - pb.getAlpha());
        }
    return sum / (4.0 * a.getWidth() * a.getHeight());
}

// Empty fixture; it exists only so TEST_P can run each test once per table row.
class EmbeddedPicture : public ::testing::TestWithParam<Picture>
{
};

TEST_P (EmbeddedPicture, HeaderSaysEightBitNonInterlacedOfTheRightTypeAndSize)
{
    const auto& p = GetParam();
    // A PNG opens with the 8-byte signature, then IHDR's 4-byte length, 4-byte type, 13 data bytes
    // and a 4-byte CRC, which is 33 bytes. Requiring more than that keeps every header read below
    // inside the array.
    ASSERT_GT (p.size, 33);
    const juce::MemoryBlock signature ("\x89PNG\r\n\x1a\n", 8);
    EXPECT_EQ (juce::MemoryBlock (p.data, 8), signature);
    // IHDR's type field sits after the signature and its 4-byte length, at offset 12. Width and
    // height follow at 16 and 20, then bit depth, colour type, compression, filter and interlace
    // at 24 to 28.
    EXPECT_EQ (juce::String (p.data + 12, 4), "IHDR");
    EXPECT_EQ (bigEndian32 (p.data + 16), (uint32_t) p.width);
    // The header height is the whole strip, for example 85 * 97 = 8245 for the knob.
    EXPECT_EQ (bigEndian32 (p.data + 20), (uint32_t) (p.frameHeight * p.frames));
    EXPECT_EQ (p.data[24], 8) << "bits per channel";
    EXPECT_EQ (p.data[25], p.colourType) << "colour type";
    EXPECT_EQ (p.data[28], 0) << "interlace method";
}

TEST_P (EmbeddedPicture, DecodesToWholeFramesOfTheTabledSize)
{
    const auto& p = GetParam();
    const auto image = decode (p);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), p.width);
    EXPECT_EQ (image.getHeight(), p.frameHeight * p.frames);
    EXPECT_EQ (image.getHeight() % p.frames, 0);
    EXPECT_EQ (image.getHeight() / p.frames, p.frameHeight);
    // Only colour type 6 carries alpha; type 2 pictures must decode without an alpha channel.
    EXPECT_EQ (image.hasAlphaChannel(), p.colourType == 6);
}

TEST_P (EmbeddedPicture, StoredBytesAreTheWholeFile)
{
    const auto& p = GetParam();
    juce::MemoryBlock file;
    // Compares the embedded array with the source file in the resources directory.
    ASSERT_TRUE (juce::File (QUORVEL_RESOURCES_DIR).getChildFile (p.name).loadFileAsData (file));
    // Sizes are checked first, so the byte comparison only runs on equal lengths.
    ASSERT_EQ ((size_t) p.size, file.getSize());
    EXPECT_EQ (juce::MemoryBlock (p.data, (size_t) p.size), file);
    // the array ends with the end chunk: length 0, "IEND" and its CRC
    EXPECT_EQ (juce::String (p.data + p.size - 8, 4), "IEND");
}

// Test names come from the file names with dots turned into underscores, for example "knob.png"
// becomes "knob_png", since a parameter name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Resources, EmbeddedPicture, ::testing::ValuesIn (pictures()),
    [] (const auto& test)
    { return juce::File::createLegalFileName (test.param.name).replaceCharacter ('.', '_').toStdString(); });

TEST (EmbeddedPictures, LampAndLeverSwitchAreOpaqueInEveryPixel)
{
    // Both are colour type 2, so every decoded pixel should read alpha 255; the count reports how
    // many do not.
    for (const char* name : {"led.png", "push.png"})
    {
        const auto image = decode (picture (name));
        int translucent = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                translucent += image.getPixelAt (x, y).getAlpha() != 255;
        EXPECT_EQ (translucent, 0) << name;
    }
}

// The background carries an alpha channel, yet no pixel may fall below 245.
TEST (EmbeddedPictures, BackgroundIsOpaqueInPractice)
{
    const auto image = decode (picture ("background.png"));
    int lowestAlpha = 255;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lowestAlpha = std::min (lowestAlpha, (int) image.getPixelAt (x, y).getAlpha());
    EXPECT_GE (lowestAlpha, 245);
}

TEST (EmbeddedPictures, TransparentPicturesHaveClearCornersInEveryFrame)
{
    for (const char* name : {"knob.png", "switch.png", "tapemove.png", "wheel.png", "redcap.png",
                             "repair_tape.png", "help_overlay.png"})
    {
        const auto& p = picture (name);
        const auto strip = decode (p);
        for (int frame = 0; frame < p.frames; ++frame)
        {
            const auto f = frameOf (strip, p, frame);
            // r and b are the last column and the last row of one frame. The ASSERT returns from
            // the whole test at the first corner that is not fully transparent.
            const int r = p.width - 1, b = p.frameHeight - 1;
            for (auto [x, y] : {std::pair{0, 0}, {r, 0}, {0, b}, {r, b}})
                ASSERT_EQ (f.getPixelAt (x, y).getAlpha(), 0)
                    << name << " frame " << frame << " at " << x << "," << y;
        }
    }
}

// Loads every array twice through ImageCache.
TEST (EmbeddedPictures, CacheSharesPixelsOfTheSameArrayOnly)
{
    std::vector<juce::Image> first, second;
    for (const auto& p : pictures())
    {
        first.push_back (juce::ImageCache::getFromMemory (p.data, p.size));
        second.push_back (juce::ImageCache::getFromMemory (p.data, p.size));
    }

    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_TRUE (first[i].isValid()) << pictures()[i].name;
        // Equal pixel data means the second call returned the image cached by the first.
        EXPECT_EQ (first[i].getPixelData(), second[i].getPixelData()) << pictures()[i].name;
        for (size_t j = 0; j < first.size(); ++j)
        {
            if (j != i)
            {
                // Compares first[i] with second[j] for every ordered pair of different pictures,
                // so no two arrays may share pixels.
                EXPECT_NE (first[i].getPixelData(), second[j].getPixelData())
                    << pictures()[i].name << " and " << pictures()[j].name;
            }
        }
    }
}

// The direction in which the knob's pointer line points: the centroid of the dark pixels on the
// red cap, as a clockwise angle from straight up.
double pointerAngle (const juce::Image& frame)
{
    // Uses the width for both axes, so the frame is taken to be square; the knob's 85 pixels give
    // a centre of 42.5.
    const double centre = frame.getWidth() / 2.0;
    double sx = 0.0, sy = 0.0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            // The 0.5 measures from the pixel's centre rather than its corner.
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const double r = std::hypot (dx, dy);
            const auto c = frame.getPixelAt (x, y);
            // Counts dark pixels only in the ring between radius 4 and 13, leaving out the centre
            // and the knob's rim.
            if (r > 4.0 && r < 13.0 && c.getRed() < 60)
            {
                sx += dx;
                sy += dy;
            }
        }
    // Image y grows downward, so -sy points up and atan2(sx, -sy) is 0 straight up and +90 to the
    // right, growing clockwise. With no dark pixel, atan2(0, 0) gives 0.
    return juce::radiansToDegrees (std::atan2 (sx, -sy));
}

TEST (EmbeddedPictures, KnobPointerTurnsClockwiseFromLowerLeftThroughTopToLowerRight)
{
    const auto& p = picture ("knob.png");
    const auto strip = decode (p);
    const struct
    {
        int frame;
        double degrees;
    } cases[] = {{0, -135.0}, {24, -67.5}, {48, 0.0}, {72, 67.5}, {96, 135.0}};
    for (const auto& c : cases)
        EXPECT_NEAR (pointerAngle (frameOf (strip, p, c.frame)), c.degrees, 6.0) << "frame " << c.frame;
}

TEST (EmbeddedPictures, LoopingStripsComeBackToTheirFirstFrame)
{
    const auto& wheel = picture ("wheel.png");
    const auto wheels = decode (wheel);
    // The wheel's 25th frame must repeat its first exactly, while frame 1 must differ by more than
    // 0.5, so a still strip cannot pass.
    EXPECT_EQ (meanAbsoluteDifference (frameOf (wheels, wheel, 0), frameOf (wheels, wheel, 24)), 0.0);
    EXPECT_GT (meanAbsoluteDifference (frameOf (wheels, wheel, 0), frameOf (wheels, wheel, 1)), 0.5);

    const auto& tape = picture ("tapemove.png");
    const auto tapes = decode (tape);
    // The tape's last frame need only come close to its first, while the halfway frame must
    // differ.
    EXPECT_LT (meanAbsoluteDifference (frameOf (tapes, tape, 0), frameOf (tapes, tape, 48)), 0.01);
    EXPECT_GT (meanAbsoluteDifference (frameOf (tapes, tape, 0), frameOf (tapes, tape, 24)), 0.01);
}

TEST (EmbeddedPictures, HelpBubblesFillTheirPlacesAndLeaveThePanelClear)
{
    const auto overlay = decode (picture ("help_overlay.png"));
    const juce::Rectangle<int> bubbles[] = {
        {489, 24, 135, 63},  {309, 276, 192, 90}, {582, 285, 126, 87}, {78, 306, 165, 111},
        {744, 354, 105, 63}, {552, 450, 126, 54}, {519, 531, 147, 60}, {717, 540, 156, 75},
    };
    // Samples points 7 pixels in from each corner of each bubble, which must be fully opaque.
    for (const auto& b : bubbles)
        for (auto corner : {b.getTopLeft() + juce::Point{7, 7}, b.getTopRight() + juce::Point{-7, 7},
                            b.getBottomLeft() + juce::Point{7, -7}, b.getBottomRight() + juce::Point{-7, -7}})
            EXPECT_EQ (overlay.getPixelAt (corner.x, corner.y).getAlpha(), 255)
                << "bubble " << b.toString() << " at " << corner.toString();

    // the tape, the lamp, the nameplate's lettering and the logo stay visible under the sheet
    for (auto clear :
         {juce::Point{400, 180}, juce::Point{299, 437}, juce::Point{420, 446}, juce::Point{780, 40}})
        EXPECT_EQ (overlay.getPixelAt (clear.x, clear.y).getAlpha(), 0) << clear.toString();
}

TEST (EmbeddedPictures, TwoStateStripsShowOffBeforeOn)
{
    const auto& led = picture ("led.png");
    const auto lamp = decode (led);
    // Pixel 42,42 is at the middle of the 85-pixel frame.
    const auto dark = frameOf (lamp, led, 0).getPixelAt (42, 42);
    const auto lit = frameOf (lamp, led, 1).getPixelAt (42, 42);
    // The lit frame must be more than 60 redder than the dark one, and redder than green.
    EXPECT_GT (lit.getRed(), dark.getRed() + 60);
    EXPECT_GT (lit.getRed(), lit.getGreen());

    // the mains lever points right when off and left when on: its dark mass moves across
    const auto& push = picture ("push.png");
    const auto lever = decode (push);
    // Over rows 14 to 33 of the 48-pixel frame, each pixel darker than 0.08 counts -1 in the left
    // half and +1 in the right, so a positive sum puts the dark mass on the right.
    auto darkBalance = [&] (int frame)
    {
        const auto f = frameOf (lever, push, frame);
        double balance = 0.0;
        for (int y = 14; y < 34; ++y)
            for (int x = 0; x < 48; ++x)
                if (f.getPixelAt (x, y).getBrightness() < 0.08f)
                    balance += x < 24 ? -1.0 : 1.0;
        return balance;
    };
    EXPECT_GT (darkBalance (0), 0.0);
    EXPECT_LT (darkBalance (1), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Contact sheets: every frame of every strip side by side on a chequered backdrop, so that
// transparency shows, plus the panel with every picture at its place.

juce::Image contactSheet (const Picture& p)
{
    const auto strip = decode (p);
    // As many cells, each 8 pixels wider than a frame, as fit in 1200 pixels, clamped to
    // 1..frames. The knob gets 1200 / 93 = 12 columns and (97 + 11) / 12 = 9 rows; the background
    // gets 1 column.
    const int columns = juce::jlimit (1, p.frames, 1200 / (p.width + 8));
    const int rows = (p.frames + columns - 1) / columns;
    const int cellW = p.width + 8, cellH = p.frameHeight + 20;
    // The cleared image starts transparent; the checkerboard then covers it all.
    juce::Image sheet (juce::Image::ARGB, columns * cellW, rows * cellH, true);
    juce::Graphics g (sheet);
    // dark enough for the faint tape glints to show, light enough for the knobs' shadows
    g.fillCheckerBoard (sheet.getBounds().toFloat(), 8.0f, 8.0f, juce::Colour (0xff383838),
                        juce::Colour (0xff4c4c4c));
    g.setFont (11.0f);
    for (int frame = 0; frame < p.frames; ++frame)
    {
        // Each frame sits 4 pixels in from its cell's left and 16 down, leaving a strip above it
        // for the frame number.
        const int x = (frame % columns) * cellW + 4, y = (frame / columns) * cellH + 16;
        g.drawImageAt (frameOf (strip, p, frame), x, y);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (frame), x, y - 15, p.width, 14, juce::Justification::centredLeft);
    }
    return sheet;
}

// The frame each part shows on the dressed panel: the tape and reels part-way round, the lamp
// and the mains lever on, the knobs spread over their travel and the switches alternating.
int dressedFrame (const Panel::PartLayout& part)
{
    // Index of the part among parts of its own kind. The knob frames come from a six-entry array,
    // so a knob's place must be 0 to 5.
    const int place = Panel::placeAmongItsKind (part.part);

    switch (part.part)
    {
        case Panel::tapeStrip:
            return 10;
        case Panel::wheelUpper:
        case Panel::wheelLower:
            return 5;
        case Panel::led:
        case Panel::btnDelayOnOff:
            return 1;
        default:
            break;
    }

    if (part.kind == Panel::Kind::knob)
    {
        const int knobFrames[] = {0, 24, 48, 64, 80, 96};
        return knobFrames[place];
    }

    if (part.kind == Panel::Kind::toggle)
        return (place + 1) % 2;

    return 0;
}

// Every picture of the panel at its place, as the main window lays them out, without the help
// overlay.
juce::Image dressedPanel()
{
    // Panel-sized and cleared; the background is drawn first at the origin, and each part then
    // draws over it in Panel::parts order.
    juce::Image panel (juce::Image::ARGB, Panel::width, Panel::height, true);
    juce::Graphics g (panel);
    auto draw = [&] (const char* name, int frame, int x, int y)
    {
        const auto& p = picture (name);
        g.drawImageAt (frameOf (decode (p), p, frame), x, y);
    };
    draw ("background.png", 0, 0, 0);

    for (const auto& part : Panel::parts)
        if (part.picture != nullptr && part.part != Panel::helpOverlay)
            draw (part.picture, dressedFrame (part), part.bounds.x, part.bounds.y);

    return panel;
}

/** Where the frame is opaque, the sheet must show exactly its pixels at the given place. */
testing::AssertionResult showsFrame (const juce::Image& sheet, juce::Point<int> at, const juce::Image& frame)
{
    int compared = 0;

    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto expected = frame.getPixelAt (x, y);

            if (expected.getAlpha() != 255)
                continue;

            ++compared;

            if (sheet.getPixelAt (at.x + x, at.y + y) != expected)
                return testing::AssertionFailure() << "differs at " << x << ", " << y;
        }

    if (compared == 0)
        return testing::AssertionFailure() << "no opaque pixel to compare";

    return testing::AssertionSuccess();
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The file is deleted first because FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// A preview: the files are for people to look at; the test checks that each shows what it should.
TEST (EmbeddedPictures, WritesContactSheetsIntoTheBuildTree)
{
    const juce::File dir (QUORVEL_CONTACT_SHEET_DIR);
    ASSERT_TRUE (dir.createDirectory());
    for (const auto& p : pictures())
    {
        const auto file =
            dir.getChildFile (juce::File (p.name).getFileNameWithoutExtension() + "-frames.png");
        const auto sheet = contactSheet (p);
        EXPECT_TRUE (writePng (sheet, file)) << file.getFullPathName();

        // Every frame sits in its own cell, unscaled, in reading order.
        const auto strip = decode (p);
        // Recomputes the column count from the sheet's actual width, so this check follows the
        // sheet as written rather than repeating contactSheet's formula.
        const int columns = sheet.getWidth() / (p.width + 8);
        ASSERT_GE (columns, 1) << p.name;
        // The grid must hold at least as many cells as frames.
        EXPECT_GE (columns * (sheet.getHeight() / (p.frameHeight + 20)), p.frames) << p.name;

        for (int frame = 0; frame < p.frames; ++frame)
        {
            const juce::Point<int> cell ((frame % columns) * (p.width + 8) + 4,
                                         (frame / columns) * (p.frameHeight + 20) + 16);
            const auto f = frameOf (strip, p, frame);
            const bool hasOpaquePixel = [&]
            {
                for (int y = 0; y < f.getHeight(); ++y)
                    for (int x = 0; x < f.getWidth(); ++x)
                        if (f.getPixelAt (x, y).getAlpha() == 255)
                            return true;
                return false;
            }();

            // Frames with no opaque pixel are skipped, since showsFrame fails on them.
            if (hasOpaquePixel)
            {
                EXPECT_TRUE (showsFrame (sheet, cell, f)) << p.name << " frame " << frame;
            }
        }
    }

    const auto panel = dressedPanel();
    EXPECT_TRUE (writePng (panel, dir.getChildFile ("panel-dressed.png")));

    // Each control and the lamp at its place in the frame chosen for it, and not in another frame.
    // (The reels lie under the red plate, and the tape has no opaque pixel to compare.)
    for (const auto& part : Panel::parts)
    {
        // Among plain pictures only the lamp is checked; among other kinds only the about screen
        // is skipped.
        if (part.kind == Panel::Kind::picture ? part.part != Panel::led
                                              : part.kind == Panel::Kind::aboutScreen)
            continue;

        const auto& p = picture (part.picture);
        const auto strip = decode (p);
        const juce::Point<int> at (part.bounds.x, part.bounds.y);
        const int frame = dressedFrame (part);
        EXPECT_TRUE (showsFrame (panel, at, frameOf (strip, p, frame))) << part.name;
        // Also requires that another frame does not match: the last frame when the chosen one is
        // 0, otherwise frame 0. A knob at place 0 shows frame 0 and must not match frame 96.
        EXPECT_FALSE (showsFrame (panel, at, frameOf (strip, p, frame == 0 ? p.frames - 1 : 0))) << part.name;
    }
}
} // namespace
