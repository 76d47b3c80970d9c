/*
 * Decides whether JUCE may read and save the standalone settings file. prepare first calls locate,
 * which follows symbolic links with lstat and realpath without opening anything and refuses pipes,
 * sockets and devices. findFault then bounds the size, requires UTF-8 text, applies the state
 * reader's XML check and verifies each filterState value through findStateFault. A refused file is
 * renamed beside itself, or left alone with reading and saving turned off if the rename fails.
 * findSaveFault then checks the folder and write access.
 */
#include "StandaloneSettingsCheck.h"

#include "StateChunkReader.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace
{
#if !JUCE_WINDOWS
// Names the kind of non-regular file for the notice; locate calls it only for what is neither a
// regular file nor a folder.
juce::String describeNonFile (mode_t mode)
{
    if (S_ISFIFO (mode))
        return "a named pipe";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    return "something other than a file";
}
#endif

// JUCE's memory-block text uses these 64 characters for six bits each.
const char* const encodingAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// Reads one byte past the limit, so a file that grew after its size was checked still counts as
// too large. On any fault it sets fault and returns empty text, so callers test fault.
juce::String readBoundedText (const juce::File& file, juce::String& fault)
{
    juce::FileInputStream input (file);

    if (!input.openedOk())
    {
        fault = "it cannot be read";
        return {};
    }

    juce::MemoryBlock bytes;

    if (input.readIntoMemoryBlock (bytes, StandaloneSettingsCheck::maxFileSize + 1) >
        (size_t) StandaloneSettingsCheck::maxFileSize)
    {
        fault = "it is larger than any settings file the program writes";
        return {};
    }

    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // JUCE skips a byte-order mark in front of UTF-8.
    if (size >= 3 && (uint8_t) data[0] == 0xef && (uint8_t) data[1] == 0xbb && (uint8_t) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    if (std::memchr (data, 0, size) != nullptr || !StateChunkReader::isValidUtf8Text (data, size))
    {
        fault = "it is not UTF-8 text";
        return {};
    }

    return juce::String::fromUTF8 (data, (int) size);
}

// The value JUCE's settings take for one VALUE element: the first child element as text, or
// else the "val" attribute.
juce::String valueOf (const juce::XmlElement& element)
{
    if (auto* child = element.getFirstChildElement())
        return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return element.getStringAttribute ("val");
}
} // namespace

juce::String StandaloneSettingsCheck::findStateFault (const juce::String& encodedState)
{
    // For "12." followed by 16 characters, dot is 2 and count is "12"; with no dot, dot is -1,
    // count is empty and the check below refuses it.
    const auto dot = encodedState.indexOfChar ('.');
    const auto count = encodedState.substring (0, juce::jmax (0, dot));
    const auto characters = encodedState.substring (dot + 1);

    // The byte count is checked before anything is decoded: JUCE's decoder sizes its block from
    // it, and a negative or huge count makes it ask for gigabytes.
    if (dot <= 0 || dot > 9 || !count.containsOnly ("0123456789") ||
        !characters.containsOnly (encodingAlphabet))
        return "its saved state is not in the program's encoding";

    // At most nine digits, so this is never negative and stays below one billion.
    const auto byteCount = (juce::int64) count.getLargeIntValue();

    // Each character holds six bits, rounded up to whole bytes: 16 characters hold at most (96 +
    // 7) / 8 = 12 bytes, so a count of 13 is refused, and so is a count of zero.
    if (byteCount == 0 || byteCount > ((juce::int64) characters.length() * 6 + 7) / 8)
        return "its saved state does not hold the number of bytes it announces";

    juce::MemoryBlock chunk;

    // The whole text, count included, is decoded only now that the count is bounded, and the chunk
    // must pass the same check as a saved plug-in state.
    if (!chunk.fromBase64Encoding (encodedState) ||
        !StateChunkReader::isAcceptableChunk (chunk.getData(), (int) chunk.getSize()))
        return "its saved state cannot be read";

    return {};
}

juce::String StandaloneSettingsCheck::findFault (const juce::File& settingsFile)
{
    // An absent file, or a folder in its place, is no fault here.
    if (!settingsFile.existsAsFile())
        return {};

    if (settingsFile.getSize() > maxFileSize)
        return "it is larger than any settings file the program writes";

    juce::String fault;
    const auto text = readBoundedText (settingsFile, fault);

    if (fault.isNotEmpty())
        return fault;

    if (!StateChunkReader::isAcceptableXml (text))
        return "it is not XML that the program can read safely";

    const auto root = juce::parseXML (text);

    if (root == nullptr || !root->hasTagName ("PROPERTIES"))
        return "it is not a settings file of this program";

    // Every VALUE named filterState is checked and the first fault is returned; other values are
    // not examined.
    for (auto* element : root->getChildWithTagNameIterator ("VALUE"))
    {
        if (element->getStringAttribute ("name") != "filterState")
            continue;

        const auto stateFault = findStateFault (valueOf (*element));

        if (stateFault.isNotEmpty())
            return stateFault;
    }

    return {};
}

juce::String StandaloneSettingsCheck::findSaveFault (const juce::File& settingsFile)
{
    const auto folder = settingsFile.getParentDirectory();

    if (folder.exists() && !folder.isDirectory())
        return folder.getFullPathName() + " is a file, not a folder";

    // A missing folder is created here, so a first run can still save.
    if (!folder.isDirectory() && !folder.createDirectory())
        return "the folder " + folder.getFullPathName() + " cannot be created";

    if (settingsFile.isDirectory())
        return settingsFile.getFullPathName() + " is a folder";

    // An existing file needs write access itself; a new one needs it on its folder.
    if (settingsFile.existsAsFile() ? !settingsFile.hasWriteAccess() : !folder.hasWriteAccess())
        return "the program may not write " + settingsFile.getFullPathName();

    return {};
}

juce::File StandaloneSettingsCheck::corruptFileName (const juce::File& settingsFile, juce::Time now)
{
    const auto base = settingsFile.getFileName() + ".corrupt-" + now.formatted ("%Y%m%d-%H%M%S");
    auto name = settingsFile.getSiblingFile (base);

    // A second refusal within the same second gets "-2", then "-3", until the name is free, so no
    // kept file is overwritten.
    for (int n = 2; name.exists(); ++n)
        name = settingsFile.getSiblingFile (base + "-" + juce::String (n));

    return name;
}

StandaloneSettingsCheck::Location StandaloneSettingsCheck::locate (const juce::File& settingsPath)
{
    // This is what Windows always returns, and what an absent path returns.
    Location location{settingsPath, {}};

#if !JUCE_WINDOWS
    const auto path = settingsPath.getFullPathName();
    struct stat info = {};

    // Nothing there, or no folder to hold it: the other checks tell these apart.
    if (lstat (path.toRawUTF8(), &info) != 0)
        return location;

    juce::String linkTo;

    if (S_ISLNK (info.st_mode))
    {
        const std::unique_ptr<char, decltype (&std::free)> target (realpath (path.toRawUTF8(), nullptr),
                                                                   &std::free);

        // errno is read straight after the failed realpath or stat, so ELOOP tells a loop from a
        // link that leads nowhere.
        if (target == nullptr || stat (target.get(), &info) != 0)
        {
            location.fault = errno == ELOOP ? "it is a symbolic link in a loop"
                                            : "it is a symbolic link that leads to no file";
            return location;
        }

        location.file = juce::File (juce::CharPointer_UTF8 (target.get()));
        linkTo = "a symbolic link to ";
    }

    // Folders pass here; findSaveFault later reports a folder in the file's place.
    if (!S_ISREG (info.st_mode) && !S_ISDIR (info.st_mode))
        location.fault = "it is " + linkTo + describeNonFile (info.st_mode) + ", not a settings file";
#endif

    return location;
}

StandaloneSettingsCheck::Outcome StandaloneSettingsCheck::prepare (const juce::File& settingsPath,
                                                                   juce::Time now)
{
    Outcome outcome;
    juce::StringArray notices;

    const auto location = locate (settingsPath);
    const auto& settingsFile = location.file;
    outcome.settingsFile = settingsFile;

    // A location fault stops all other checks, and the path is neither moved nor read.
    if (location.fault.isNotEmpty())
    {
        outcome.mayRead = false;
        outcome.maySave = false;
        outcome.notice = "Quorvel could not use its settings file " + settingsPath.getFullPathName() + " (" +
                         location.fault +
                         ") and left it unchanged. The program started with default settings and will "
                         "not save settings this time.";
        return outcome;
    }

    // A folder in the file's place holds nothing to read.
    outcome.mayRead = !settingsFile.isDirectory();
    const auto fault = findFault (settingsFile);

    if (fault.isNotEmpty())
    {
        // When the path is a link, the file it leads to is moved, not the link, so a later save
        // writes a new file at the target the link still names.
        const auto target = corruptFileName (settingsFile, now);

        if (settingsFile.moveFileTo (target))
        {
            outcome.movedTo = target;
            notices.add ("Quorvel could not use its settings file (" + fault +
                         ") and started with default settings. The file was kept, renamed to:\n" +
                         target.getFullPathName());
        }
        else
        {
            // Left where it is, it must be neither read nor replaced.
            outcome.mayRead = false;
            outcome.maySave = false;
            notices.add ("Quorvel could not use its settings file " + settingsFile.getFullPathName() + " (" +
                         fault +
                         ") and could not move it aside, so it was left unchanged. The program "
                         "started with default settings and will not save settings this time.");
        }
    }

    // Skipped when the file could not be moved, since saving is already off.
    if (outcome.maySave)
    {
        const auto saveFault = findSaveFault (settingsFile);

        if (saveFault.isNotEmpty())
        {
            outcome.maySave = false;
            notices.add ("Quorvel cannot save its settings: " + saveFault +
                         ". Changes made now will be lost when the program ends.");
        }
    }

    // Empty when no notice was added, which the app takes as nothing to show.
    outcome.notice = notices.joinIntoString ("\n\n");
    return outcome;
}
