#include "MainWindow.h"

#include <BinaryData.h>

#include "ContextMenu.h"
#include "OpenGLSupport.h"
#include "PanelPictures.h"
#include "ParameterDefinitions.h"
#include "QuorvelAudioProcessor.h"

namespace
{
constexpr int refreshMilliseconds = 50;
constexpr int helpFadeMilliseconds = 250;

// The widgets draw a fixed number of frames; the table must agree with them.
constexpr bool framesMatchTheWidgets()
{
    for (const auto& part : Panel::parts)
        if ((part.kind == Panel::Kind::knob && part.frames != ImgRotaryKnob::numFrames) ||
            (part.kind == Panel::Kind::toggle && part.frames != ImgToggleButton::numFrames) ||
            (part.kind == Panel::Kind::picture && part.frames < 1))
            return false;

    return true;
}

static_assert (framesMatchTheWidgets(), "a knob or switch row of Panel::parts has the wrong frame count");

double doubleClickValue (int index)
{
    return (double) ((float) parameterDefinitions[index].defaultValue / 127.0f);
}
} // namespace

MainWindow::MainWindow (QuorvelAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    if (canRenderWithOpenGL())
        openGLContext.attachTo (*this);

    setSize (Panel::width, Panel::height);

    for (const auto& part : Panel::parts)
        addPart (part);

    bindControls();
    startTimer (refreshMilliseconds);
}

MainWindow::~MainWindow()
{
    openGLContext.detach();
    stopTimer();

    // The members then release the children in the reverse of their declaration, the about
    // screen first and the tape strip last, with the timer stopped and nothing rendering.
}

void MainWindow::addPart (const Panel::PartLayout& part)
{
    switch (part.kind)
    {
        case Panel::Kind::picture:
            addPicture (part);
            return;
        case Panel::Kind::knob:
            addControl (part, knobs, knobOf);
            return;
        case Panel::Kind::toggle:
            addControl (part, toggles, toggleOf);
            return;
        case Panel::Kind::aboutScreen:
            addAboutScreen (part);
            return;
    }
}

std::unique_ptr<StaticImage>* MainWindow::pictureSlot (Panel::Part part)
{
    switch (part)
    {
        case Panel::tapeStrip:
            return &tapeStrip;
        case Panel::wheelUpper:
            return &wheelUpper;
        case Panel::wheelLower:
            return &wheelLower;
        case Panel::redCap:
            return &redCap;
        case Panel::led:
            return &led;
        case Panel::repairTag:
            return &repairTag;
        case Panel::helpOverlay:
            return &helpOverlay;
        default:
            return nullptr;
    }
}

void MainWindow::addPicture (const Panel::PartLayout& part)
{
    auto* slot = pictureSlot (part.part);
    jassert (slot != nullptr); // a picture row of the table needs a member to hold it

    if (slot == nullptr)
        return;

    auto& picture = *slot;
    picture = std::make_unique<StaticImage> (Panel::pictureOf (part), part.frames);
    picture->setBounds (Panel::rectangleOf (part.bounds));

    // Clicks on the pictures belong to the panel: the context menu, the nameplate, closing help.
    picture->addMouseListener (this, true);

    if (part.shownAtStart)
        addAndMakeVisible (picture.get());
    else
        addChildComponent (picture.get());
}

template <typename Control, size_t numOfKind>
void MainWindow::addControl (const Panel::PartLayout& part,
                             std::array<std::unique_ptr<Control>, numOfKind>& owned,
                             std::array<Control*, numParameters>& byParameter)
{
    const auto index = *part.parameter;
    auto& control = owned[(size_t) Panel::placeAmongItsKind (part.part)];
    control = std::make_unique<Control> (Panel::pictureOf (part));
    control->setBounds (Panel::rectangleOf (part.bounds));
    control->setComponentID (parameterDefinitions[index].id);
    addAndMakeVisible (control.get());
    byParameter[(size_t) index] = control.get();
}

void MainWindow::addAboutScreen (const Panel::PartLayout& part)
{
    aboutScreen = std::make_unique<NuvAboutScreen>();
    aboutScreen->setBounds (Panel::rectangleOf (part.bounds));
    aboutScreen->onCornerClick = [this] { repairTag->setVisible (!repairTag->isVisible()); };
    addChildComponent (aboutScreen.get());
}

void MainWindow::paint (juce::Graphics& g)
{
    g.drawImageAt (
        juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize), 0, 0,
        false);
}

void MainWindow::resized()
{
}

//==============================================================================
void MainWindow::updateKnobSuffix (juce::Slider& knob, int index)
{
    const auto percent = (int) (processor.parameters[(size_t) index]->getValue() * 100.0f);
    knob.setTextValueSuffix (juce::String::formatted ("%d%%", percent));
}

void MainWindow::bindControls()
{
    for (int index = 0; index < numParameters; ++index)
    {
        if (auto* knob = knobOf[(size_t) index])
            bindKnob (*knob, index);

        if (auto* toggle = toggleOf[(size_t) index])
            toggle->addListener (this);
    }
}

void MainWindow::bindKnob (ImgRotaryKnob& knob, int index)
{
    knob.addListener (this);
    knob.setDoubleClickReturnValue (true, doubleClickValue (index));
    knob.setPopupDisplayEnabled (true, false, this, 2000);
    updateKnobSuffix (knob, index);

    // The bubble shows the suffix, so keep it following the parameter.
    knob.onDragStart = [this, &knob, index] { updateKnobSuffix (knob, index); };
    knob.onValueChange = [this, &knob, index] { updateKnobSuffix (knob, index); };
}

void MainWindow::sliderValueChanged (juce::Slider* slider)
{
    const auto index = QuorvelAudioProcessor::findParameterIndex (slider->getComponentID());

    if (index < 0)
        return;

    processor.parameters[(size_t) index]->setValueNotifyingHost ((float) slider->getValue());
}

void MainWindow::buttonClicked (juce::Button* button)
{
    const auto index = QuorvelAudioProcessor::findParameterIndex (button->getComponentID());

    if (index < 0)
        return;

    processor.parameters[(size_t) index]->setValueNotifyingHost (button->getToggleState() ? 1.0f : 0.0f);
}

void MainWindow::timerCallback()
{
    // Every widget repaints only when the frame it shows changes, so an idle panel draws nothing.
    for (int index = 0; index < numParameters; ++index)
    {
        const float value = processor.parameters[(size_t) index]->getValue();

        if (auto* knob = knobOf[(size_t) index])
            knob->showValue ((double) value);
        else if (auto* toggle = toggleOf[(size_t) index])
            toggle->showToggleState (value > 0.0f);
    }

    // While the engine is being replaced there is no position to read: the tape and the reels
    // keep their last frame until the new engine runs.
    float tapePosition = 0.0f;

    if (processor.readTapePosition (tapePosition))
    {
        tapeStrip->setPosition (tapePosition);
        wheelUpper->setPosition (tapePosition);
        wheelLower->setPosition (tapePosition);
    }

    // The lamp follows the parameter, not its switch.
    led->setPosition (processor.parameters[(size_t) Parameter::delayOn]->getValue() > 0.0f ? 1.0f : 0.0f);
}

//==============================================================================
void MainWindow::mouseUp (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).getPosition();

    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }

    if (helpOverlay->isVisible())
    {
        juce::Desktop::getInstance().getAnimator().fadeOut (helpOverlay.get(), helpFadeMilliseconds);
        return;
    }

    if (Panel::rectangleOf (Panel::nameplateZone).contains (position))
        aboutScreen->show();
}

void MainWindow::showContextMenu()
{
    // The menu stays open while the host goes on: it may close the editor meanwhile. The menu
    // then closes itself, and its result is only acted on while this window still exists. The
    // look and feel lives in the callback, which JUCE destroys after the menu's windows.
    std::shared_ptr<juce::LookAndFeel_V4> menuLook = ContextMenu::createLookAndFeel();
    auto menu = ContextMenu::create (*menuLook);

    menu.showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (*this),
                        [window = juce::Component::SafePointer<MainWindow> (this), menuLook] (int result)
                        {
                            if (window != nullptr)
                                window->handleMenuResult (result);
                        });
}

void MainWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case ContextMenu::showHelpOverlay:
            juce::Desktop::getInstance().getAnimator().fadeIn (helpOverlay.get(), helpFadeMilliseconds);
            return;
        case ContextMenu::visitWebSite:
            juce::URL (ContextMenu::webSiteAddress()).launchInDefaultBrowser();
            return;
        case ContextMenu::donate:
            juce::URL (ContextMenu::donationAddress()).launchInDefaultBrowser();
            return;
        case ContextMenu::about:
            aboutScreen->show();
            return;
        default:
            break;
    }

    if (result >= ContextMenu::firstWindowSize)
        if (auto* editor = getParentComponent())
        {
            const auto size = ContextMenu::editorSizeFor (result);
            editor->setSize (size.x, size.y);
        }
}
