#include "NuvAboutScreen.h"

#include <BinaryData.h>

namespace
{
constexpr int fadeMilliseconds = 500;
constexpr int cornerSize = 40;

juce::String creditsText()
{
    return juce::String ("\n") + "Nuv Quorvel\n" + "For Edda Varnholm, who kept the old machine running\n" +
           "\n" + "Programming: Tobin Arkwright\n" + "Interface design: Lisel Moravcek\n" +
           "Special thanks: Orrin Feldgate\n" + "\n" + JucePlugin_ManufacturerWebsite + "\n";
}

juce::String versionLine()
{
    return juce::String ("Version: ") + JucePlugin_VersionString +
           " - build date: " + juce::Time::getCompilationDate().toString (true, false) + " ";
}
} // namespace

NuvAboutScreen::NuvAboutScreen()
{
    setSize (879, 646);
    textArea = {220, 215, 439, 215};

    lblVersionInfo = std::make_unique<juce::Label> ("lblVersionInfo", TRANS ("label text"));
    addAndMakeVisible (lblVersionInfo.get());
    lblVersionInfo->setBounds (textArea);
    lblVersionInfo->setFont (juce::Font (18.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    lblVersionInfo->setJustificationType (juce::Justification::centred);
    lblVersionInfo->setEditable (false, false, false);
    lblVersionInfo->setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));

    // Presses on the text must close the overlay just like presses on the picture.
    lblVersionInfo->addMouseListener (this, false);
}

NuvAboutScreen::~NuvAboutScreen() = default;

void NuvAboutScreen::show()
{
    lblVersionInfo->setText (creditsText() + versionLine(), juce::dontSendNotification);
    toFront (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeMilliseconds);
}

void NuvAboutScreen::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).getPosition();
    const auto inCorner = position.x >= getWidth() - cornerSize && position.y >= getHeight() - cornerSize &&
                          position.x < getWidth() && position.y < getHeight();

    if (inCorner && onCornerClick)
        onCornerClick();
}

void NuvAboutScreen::mouseUp (const juce::MouseEvent&)
{
    // Hidden at the release, not at the press: a component that disappears under a held button
    // makes JUCE hand the rest of the click to whatever lies beneath, so the click that closes
    // the overlay would also flip a switch, open the menu or reopen the overlay from the
    // nameplate.
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMilliseconds);
}

void NuvAboutScreen::paint (juce::Graphics& g)
{
    g.drawImageAt (juce::ImageCache::getFromMemory (BinaryData::About_bkg_png, BinaryData::About_bkg_pngSize),
                   0, 0, false);
    g.setColour (juce::Colour (0xf0101010));
    g.fillRect (textArea);
}
