// The standalone program started over damaged settings files, over settings paths it cannot
// write and over paths that are no plain file, as a user with a corrupted, hand-edited or
// link-managed ~/.config would start it. Each time the window must show within ten seconds, the
// user's bytes must survive, the program must tell the user, and the window's close button must
// end the program normally.
#include "StandaloneProgram.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace
{
using namespace std::chrono_literals;

constexpr auto windowTimeout = 10s;
const std::string noticeTitle = "Quorvel settings";

std::string settingsWith (const std::string& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

std::string stateValue (const juce::String& encoded)
{
    return "  <VALUE name=\"filterState\" val=\"" + encoded.toStdString() + "\"/>\n";
}

std::string repeated (const std::string& text, size_t count)
{
    std::string result;
    result.reserve (text.size() * count);
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

juce::MemoryBlock bytesOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

struct CorruptSettings
{
    const char* what;
    std::string content;
};

std::vector<CorruptSettings> corruptSettingsFiles()
{
    const juce::MemoryBlock notAChunk ("not a saved state", 17);
    std::string binary (4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = (char) ((i * 7919u) >> 3);

    return {
        {"saved state with a negative byte count", settingsWith (stateValue ("-5.AAAA"))},
        {"saved state with a byte count of gigabytes", settingsWith (stateValue ("999999999.AAAA"))},
        {"saved state that does not decode", settingsWith (stateValue ("856.#### ####"))},
        {"saved state that decodes to no chunk", settingsWith (stateValue (notAChunk.toBase64Encoding()))},
        {"processing instruction followed by text",
         settingsWith ("  <VALUE name=\"windowX\" val=\"10\"/><?pi?> text\n")},
        {"50 MB of character references",
         settingsWith ("  <VALUE name=\"x\" val=\"" + repeated ("&#65;", 10'000'000) + "\"/>\n")},
        {"very deep nesting", settingsWith ("  <VALUE name=\"audioSetup\">" + repeated ("<a>", 50'000) +
                                            repeated ("</a>", 50'000) + "</VALUE>\n")},
        {"another root element", "<?xml version=\"1.0\"?><SETTINGS><VALUE name=\"x\" val=\"1\"/></SETTINGS>"},
        {"XML cut off", settingsWith ("  <VALUE name=\"windowX\" val=\"10\"/>").substr (0, 80)},
        {"text that is not UTF-8", settingsWith ("  <VALUE name=\"lastStateFile\" val=\"\xff\xfe\"/>\n")},
        {"binary data", binary},
    };
}

// What lstat finds at a path: its kind and, for a link, what the link says.
std::string describeNode (const juce::File& path)
{
    const auto name = path.getFullPathName().toStdString();
    struct stat info = {};

    if (lstat (name.c_str(), &info) != 0)
        return "nothing";

    if (S_ISLNK (info.st_mode))
    {
        char target[4096];
        const auto length = readlink (name.c_str(), target, sizeof (target));
        return "link to " + std::string (target, (size_t) std::max<ssize_t> (length, 0));
    }

    return S_ISREG (info.st_mode)    ? "file"
           : S_ISDIR (info.st_mode)  ? "folder"
           : S_ISFIFO (info.st_mode) ? "named pipe"
           : S_ISSOCK (info.st_mode) ? "socket"
                                     : "other";
}

// Every entry of a folder, links and pipes included, as describeNode sees it.
std::map<std::string, std::string> nodesIn (const juce::File& folder)
{
    std::map<std::string, std::string> nodes;
    const std::unique_ptr<DIR, int (*) (DIR*)> directory (opendir (folder.getFullPathName().toRawUTF8()),
                                                          closedir);

    while (auto* entry = directory != nullptr ? readdir (directory.get()) : nullptr)
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            nodes[entry->d_name] = describeNode (folder.getChildFile (entry->d_name));

    return nodes;
}

bool makeLink (const std::string& target, const juce::File& link)
{
    return symlink (target.c_str(), link.getFullPathName().toRawUTF8()) == 0;
}

bool makeSocket (const juce::File& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const auto name = path.getFullPathName().toStdString();

    if (name.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, name.c_str(), name.size() + 1);
    const int descriptor = socket (AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        descriptor >= 0 && bind (descriptor, (const sockaddr*) &address, sizeof (address)) == 0;

    if (descriptor >= 0)
        close (descriptor);

    return bound;
}

class StandaloneSettings : public ::testing::Test
{
protected:
    // A bare X server resets itself when its last client leaves, and refuses connections
    // meanwhile; one connection kept open for the whole suite keeps the server up between the
    // programs started one after another.
    static void SetUpTestSuite() { displayKeeper = std::make_unique<ProgramWindow>(); }
    static void TearDownTestSuite() { displayKeeper.reset(); }
    static inline std::unique_ptr<ProgramWindow> displayKeeper;

    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "the standalone program needs an X display (run the suite under xvfb-run)";
    }

    // Starts the program, waits for its window and, when expected, its notice; then closes it.
    void runExpectingNotice (StandaloneProgram& program, bool noticeExpected)
    {
        ASSERT_TRUE (program.start());
        ASSERT_TRUE (program.waitForWindow (windowTimeout)) << "no window within 10 s\n" << program.getLog();

        if (noticeExpected)
            EXPECT_TRUE (program.waitForOtherWindow (noticeTitle, windowTimeout)) << "no notice\n"
                                                                                  << program.getLog();
        else
            EXPECT_FALSE (program.waitForOtherWindow (noticeTitle, 1500ms)) << "a notice for sound settings";

        const auto exitCode = program.closeAndWait();
        ASSERT_TRUE (exitCode.has_value()) << "did not end after its window was closed\n" << program.getLog();
        EXPECT_EQ (*exitCode, 0) << program.getLog();
    }

    static juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    }
};

TEST_F (StandaloneSettings, CorruptFileIsMovedAsideAndTheProgramStartsWithDefaults)
{
    for (const auto& corrupt : corruptSettingsFiles())
    {
        SCOPED_TRACE (corrupt.what);
        StandaloneProgram program;
        const auto original = bytesOf (corrupt.content);
        ASSERT_TRUE (program.getSettingsFile().replaceWithData (original.getData(), original.getSize()));

        runExpectingNotice (program, true);

        // The user's bytes lie beside the new settings, under the name the notice gave.
        const auto kept = program.getSettingsFolder().findChildFiles (juce::File::findFiles, false,
                                                                      "Quorvel.settings.corrupt-*");
        ASSERT_EQ (kept.size(), 1) << program.getLog();
        const auto stamp = kept[0].getFileName().fromFirstOccurrenceOf ("corrupt-", false, false);
        EXPECT_TRUE (stamp.length() == 15 && stamp[8] == '-' &&
                     stamp.removeCharacters ("-").containsOnly ("0123456789"))
            << kept[0].getFileName();
        juce::MemoryBlock keptBytes;
        ASSERT_TRUE (kept[0].loadFileAsData (keptBytes));
        EXPECT_TRUE (keptBytes == original);

        // The program saved fresh settings with the default state in the usual place.
        auto settings = program.openSettings();
        juce::MemoryBlock state;
        ASSERT_TRUE (state.fromBase64Encoding (settings->getValue ("filterState")));
        EXPECT_EQ (state, makeDefaultStateChunk());
    }
}

TEST_F (StandaloneSettings, SoundFileIsReadWithoutNoticeAndKept)
{
    StandaloneProgram program;
    {
        auto settings = program.openSettings();
        settings->setValue ("filterState", makeDefaultStateChunk().toBase64Encoding());
        settings->setValue ("windowX", 40);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    runExpectingNotice (program, false);
    EXPECT_EQ (filesIn (program.getSettingsFolder()).size(), 1);
    EXPECT_EQ (program.openSettings()->getValue ("filterState"), makeDefaultStateChunk().toBase64Encoding());
}

TEST_F (StandaloneSettings, UnwritableSettingsPathIsReportedAndLeftAlone)
{
    const struct
    {
        const char* what;
        bool configFolderIsAFile;
    } cases[] = {
        {"the settings folder is a file", true},
        {"the settings file is a folder", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StandaloneProgram program;
        const auto blocker = c.configFolderIsAFile ? program.getSettingsFolder() : program.getSettingsFile();
        const juce::String blockerContent ("the user's own file");

        if (c.configFolderIsAFile)
        {
            ASSERT_TRUE (blocker.deleteRecursively());
            ASSERT_TRUE (blocker.replaceWithText (blockerContent));
        }
        else
        {
            ASSERT_TRUE (blocker.createDirectory());
            ASSERT_TRUE (blocker.getChildFile ("inside").replaceWithText (blockerContent));
        }

        runExpectingNotice (program, true);

        if (c.configFolderIsAFile)
        {
            EXPECT_TRUE (blocker.existsAsFile());
            EXPECT_EQ (blocker.loadFileAsString(), blockerContent);
        }
        else
        {
            EXPECT_TRUE (blocker.isDirectory());
            EXPECT_EQ (filesIn (blocker).size(), 1);
            EXPECT_EQ (blocker.getChildFile ("inside").loadFileAsString(), blockerContent);
        }
    }
}
// Paths that are no plain file: opening some of them blocks (a named pipe without a writer) or
// never ends (a device), so the program must not open them, and must leave them as they are.
TEST_F (StandaloneSettings, PathThatIsNoPlainFileIsNeverOpenedAndLeftAlone)
{
    const struct
    {
        const char* what;
        std::function<bool (const juce::File& settingsPath)> make;
    } cases[] = {
        {"a named pipe",
         [] (const juce::File& path) { return mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0; }},
        {"a link to a named pipe",
         [] (const juce::File& path)
         {
             return mkfifo (path.getSiblingFile ("pipe").getFullPathName().toRawUTF8(), 0600) == 0 &&
                    makeLink ("pipe", path);
         }},
        {"a socket", makeSocket},
        {"a link to a device", [] (const juce::File& path) { return makeLink ("/dev/zero", path); }},
        {"a dangling link", [] (const juce::File& path) { return makeLink ("gone/Quorvel.settings", path); }},
        {"a link to itself", [] (const juce::File& path) { return makeLink ("Quorvel.settings", path); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StandaloneProgram program;
        ASSERT_TRUE (c.make (program.getSettingsFile()));
        const auto before = nodesIn (program.getSettingsFolder());

        runExpectingNotice (program, true);

        EXPECT_EQ (nodesIn (program.getSettingsFolder()), before);
    }
}

// Dotfile managers keep ~/.config files as links into a repository: the program reads and saves
// the file the link leads to, and the link stays. A damaged file behind the link is moved aside
// beside itself, as anywhere else.
TEST_F (StandaloneSettings, SettingsBehindALinkAreSavedThroughIt)
{
    for (const bool damaged : {false, true})
    {
        SCOPED_TRACE (damaged ? "damaged file behind the link" : "sound file behind the link");
        StandaloneProgram program;
        const auto repository = program.getSettingsFolder().getSiblingFile ("dotfiles");
        const auto target = repository.getChildFile ("quorvel.xml");
        ASSERT_TRUE (repository.createDirectory());
        ASSERT_TRUE (makeLink ("../dotfiles/quorvel.xml", program.getSettingsFile()));

        const auto damagedContent = bytesOf (settingsWith (stateValue ("-5.AAAA")));
        if (damaged)
        {
            ASSERT_TRUE (target.replaceWithData (damagedContent.getData(), damagedContent.getSize()));
        }
        else
        {
            juce::PropertiesFile::Options options;
            juce::PropertiesFile settings (target, options);
            settings.setValue ("filterState", makeDefaultStateChunk().toBase64Encoding());
            ASSERT_TRUE (settings.saveIfNeeded());
        }

        runExpectingNotice (program, damaged);

        EXPECT_EQ (describeNode (program.getSettingsFile()), "link to ../dotfiles/quorvel.xml");
        auto settings = program.openSettings();
        EXPECT_TRUE (settings->containsKey ("audioSetup")) << "the program saved nothing behind the link";
        EXPECT_EQ (settings->getValue ("filterState"), makeDefaultStateChunk().toBase64Encoding());

        const auto kept = repository.findChildFiles (juce::File::findFiles, false, "quorvel.xml.corrupt-*");
        ASSERT_EQ (kept.size(), damaged ? 1 : 0);
        if (damaged)
        {
            juce::MemoryBlock keptBytes;
            ASSERT_TRUE (kept[0].loadFileAsData (keptBytes));
            EXPECT_TRUE (keptBytes == damagedContent);
        }
    }
}
} // namespace
