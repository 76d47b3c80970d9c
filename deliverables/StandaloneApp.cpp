// The standalone program's application object. It is JUCE's standalone application with one
// step added in front: the settings file is checked (StandaloneSettingsCheck) before JUCE reads
// it, and what the check found is shown to the user when the window opens. Signals that ask the
// program to end quit it as its close button does (StandaloneQuitSignals).
#include "StandaloneQuitSignals.h"
#include "StandaloneSettingsCheck.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class QuorvelStandaloneApp final : public juce::JUCEApplication
{
public:
    QuorvelStandaloneApp()
    {
        settingsOptions.applicationName = getApplicationName();
        settingsOptions.filenameSuffix = ".settings";
        settingsOptions.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        settingsOptions.folderName = "~/.config";
#else
        settingsOptions.folderName = "";
#endif
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override
    {
    }

    void initialise (const juce::String&) override
    {
        // Before the window shows, so that a session that sees the window can end it cleanly.
        quitSignals = std::make_unique<StandaloneQuitSignals> ([this] { systemRequestedQuit(); });

        const auto check = StandaloneSettingsCheck::prepare (settingsOptions.getDefaultFile());
        settingsOptions.doNotSave = !check.maySave;

        // The checked file, which is the target when the settings path is a link: JUCE saves by
        // renaming a new file over the old, which would put a plain file in the link's place.
        if (check.mayRead)
            userSettings = std::make_unique<juce::PropertiesFile> (check.settingsFile, settingsOptions);

        mainWindow.reset (createWindow (userSettings.get()));
        mainWindow->setVisible (true);

        if (check.notice.isNotEmpty())
            showNotice (check.notice);
    }

    void shutdown() override
    {
        mainWindow = nullptr;

        if (userSettings != nullptr)
            userSettings->saveIfNeeded();
        quitSignals = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    juce::StandaloneFilterWindow* createWindow (juce::PropertiesFile* settings)
    {
        return new juce::StandaloneFilterWindow (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false, {}, nullptr, deviceChannelsWithoutSavedSettings());
    }

    // JUCE opens the audio device with the channel counts of the first entry here unless the
    // saved audio settings name the channels. The plug-in's first layout, mono in and mono out,
    // would play from the left speaker only; with two outputs a mono source (a microphone, a
    // guitar) is heard from both speakers, dry and echoed. A device with one output gets that
    // one, and the processor plays whatever the device opens.
    static juce::Array<juce::StandalonePluginHolder::PluginInOuts> deviceChannelsWithoutSavedSettings()
    {
        return {juce::StandalonePluginHolder::PluginInOuts{1, 2}};
    }

    // A message box belonging to the main window, so that the user sees it on top of the
    // program as it starts; it does not hold up the program.
    void showNotice (const juce::String& text)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (getApplicationName() + " settings")
                                          .withMessage (text)
                                          .withButton ("OK")
                                          .withAssociatedComponent (mainWindow.get()),
                                      nullptr);
    }

    juce::PropertiesFile::Options settingsOptions;
    std::unique_ptr<juce::PropertiesFile> userSettings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<StandaloneQuitSignals> quitSignals;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuorvelStandaloneApp();
}
