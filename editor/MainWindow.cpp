#include "MainWindow.h"

#include <BinaryData.h>

#include "ContextMenu.h"
#include "OpenGLSupport.h"
#include "ParameterDefinitions.h"
#include "QuorvelAudioProcessor.h"

namespace
{
constexpr int designWidth = 879;
constexpr int designHeight = 646;
constexpr int refreshMilliseconds = 50;
constexpr int helpFadeMilliseconds = 250;

constexpr int firstKnobRow = Parameter::inputLeft, lastKnobRow = Parameter::speed;
constexpr int firstSwitchRow = Parameter::head1, lastSwitchRow = Parameter::delayOn;
constexpr int delayOnOffRow = Parameter::delayOn;

// Left clicks here open the about screen; the nameplate lettering of the background.
const juce::Rectangle<int> nameplateZone{372, 434, 238, 108};

juce::Image embeddedImage (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

juce::String parameterId (int row)
{
    return juce::String (parameterDefinitions[row].id);
}

double doubleClickValue (int row)
{
    return (double) ((float) parameterDefinitions[row].defaultValue / 127.0f);
}
} // namespace

MainWindow::MainWindow (QuorvelAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    if (canRenderWithOpenGL())
        openGLContext.attachTo (*this);

    setSize (designWidth, designHeight);

    using namespace BinaryData;
    addPicture (repairTag, repair_tape_png, repair_tape_pngSize, 1, {405, 456, 215, 58});
    addPicture (tapeStrip, tapemove_png, tapemove_pngSize, 49, {118, 80, 590, 222});
    addPicture (wheelUpper, wheel_png, wheel_pngSize, 25, {149, 82, 60, 60});
    addPicture (wheelLower, wheel_png, wheel_pngSize, 25, {124, 233, 60, 60});
    addPicture (redCap, redcap_png, redcap_pngSize, 1, {118, 80, 110, 222});
    addPicture (led, led_png, led_pngSize, 2, {257, 395, 85, 85});

    addControl (knobInputLeft, knob_png, knob_pngSize, {80, 395, 85, 85}, Parameter::inputLeft);
    addControl (knobInputRight, knob_png, knob_pngSize, {169, 395, 85, 85}, Parameter::inputRight);
    addControl (knobSwell, knob_png, knob_pngSize, {624, 395, 85, 85}, Parameter::swell);
    addControl (knobRepeat, knob_png, knob_pngSize, {713, 395, 85, 85}, Parameter::repeat);
    addControl (knobTone, knob_png, knob_pngSize, {624, 484, 85, 85}, Parameter::tone);
    addControl (knobSpeed, knob_png, knob_pngSize, {713, 484, 85, 85}, Parameter::speed);
    addControl (btnDelayOnOff, push_png, push_pngSize, {460, 73, 48, 48}, Parameter::delayOn);
    addControl (btnHead1, switch_png, switch_pngSize, {443, 374, 41, 56}, Parameter::head1);
    addControl (btnHead2, switch_png, switch_pngSize, {485, 374, 41, 56}, Parameter::head2);
    addControl (btnHead3, switch_png, switch_pngSize, {526, 374, 41, 56}, Parameter::head3);
    addControl (btnToneDefeat, switch_png, switch_pngSize, {567, 374, 41, 56}, Parameter::toneDefeat);

    bindControls();

    helpOverlay = std::make_unique<StaticImage> (embeddedImage (help_overlay_png, help_overlay_pngSize), 1);
    helpOverlay->setBounds (0, 0, getWidth(), getHeight());
    addChildComponent (helpOverlay.get());
    helpOverlay->addMouseListener (this, true);

    aboutScreen = std::make_unique<NuvAboutScreen>();
    aboutScreen->setBounds (0, 0, getWidth(), getHeight());
    aboutScreen->onCornerClick = [this] { repairTag->setVisible (!repairTag->isVisible()); };
    addChildComponent (aboutScreen.get());

    startTimer (refreshMilliseconds);
}

MainWindow::~MainWindow()
{
    openGLContext.detach();
    stopTimer();

    // The members then release the children in the reverse of their declaration, the about
    // screen first and the tape strip last, with the timer stopped and nothing rendering.
}

void MainWindow::addPicture (std::unique_ptr<StaticImage>& picture, const void* imageData, int imageSize,
                             int numFrames, juce::Rectangle<int> bounds)
{
    picture = std::make_unique<StaticImage> (embeddedImage (imageData, imageSize), numFrames);
    picture->setBounds (bounds);
    picture->addMouseListener (this, true);
    addAndMakeVisible (picture.get());
}

template <typename Control>
void MainWindow::addControl (std::unique_ptr<Control>& control, const void* imageData, int imageSize,
                             juce::Rectangle<int> bounds, int row)
{
    control = std::make_unique<Control> (embeddedImage (imageData, imageSize));
    control->setBounds (bounds);
    control->setComponentID (parameterId (row));
    addAndMakeVisible (control.get());
}

void MainWindow::paint (juce::Graphics& g)
{
    g.drawImageAt (embeddedImage (BinaryData::background_png, BinaryData::background_pngSize), 0, 0, false);
}

void MainWindow::resized()
{
}

//==============================================================================
juce::Component* MainWindow::findControl (int row) const
{
    const auto id = parameterId (row);

    for (auto* child : getChildren())
        if (child->getComponentID() == id)
            return child;

    return nullptr;
}

void MainWindow::updateKnobSuffix (juce::Slider& knob, int row)
{
    const auto percent = (int) (processor.parameters[(size_t) row]->getValue() * 100.0f);
    knob.setTextValueSuffix (juce::String::formatted ("%d%%", percent));
}

void MainWindow::bindControls()
{
    for (int row = 0; row < numParameters; ++row)
    {
        auto* control = findControl (row);

        if (control == nullptr)
            continue;

        if (auto* knob = dynamic_cast<juce::Slider*> (control))
        {
            knob->addListener (this);
            knob->setDoubleClickReturnValue (true, doubleClickValue (row));
            knob->setPopupDisplayEnabled (true, false, this, 2000);
            updateKnobSuffix (*knob, row);

            // The bubble shows the suffix, so keep it following the parameter.
            knob->onDragStart = [this, knob, row] { updateKnobSuffix (*knob, row); };
            knob->onValueChange = [this, knob, row] { updateKnobSuffix (*knob, row); };
        }

        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (control))
            toggle->addListener (this);
    }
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
    for (int row = firstKnobRow; row <= lastKnobRow; ++row)
        if (auto* knob = dynamic_cast<ImgRotaryKnob*> (findControl (row)))
            knob->showValue ((double) processor.parameters[(size_t) row]->getValue());

    for (int row = firstSwitchRow; row <= lastSwitchRow; ++row)
        if (auto* toggle = dynamic_cast<ImgToggleButton*> (findControl (row)))
            toggle->showToggleState (processor.parameters[(size_t) row]->getValue() > 0.0f);

    // While the engine is being replaced there is no position to read: the tape and the reels
    // keep their last frame until the new engine runs.
    float tapePosition = 0.0f;

    if (processor.readTapePosition (tapePosition))
    {
        tapeStrip->setPosition (tapePosition);
        wheelUpper->setPosition (tapePosition);
        wheelLower->setPosition (tapePosition);
    }

    led->setPosition (processor.parameters[(size_t) delayOnOffRow]->getValue() > 0.0f ? 1.0f : 0.0f);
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

    if (nameplateZone.contains (position))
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
