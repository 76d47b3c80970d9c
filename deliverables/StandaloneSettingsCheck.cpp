#include "StandaloneSettingsCheck.h"

#include "StateChunkReader.h"

namespace
{
// JUCE's memory-block text uses these 64 characters for six bits each.
const char* const encodingAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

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
    const auto dot = encodedState.indexOfChar ('.');
    const auto count = encodedState.substring (0, juce::jmax (0, dot));
    const auto characters = encodedState.substring (dot + 1);

    // The byte count is checked before anything is decoded: JUCE's decoder sizes its block from
    // it, and a negative or huge count makes it ask for gigabytes.
    if (dot <= 0 || dot > 9 || !count.containsOnly ("0123456789") ||
        !characters.containsOnly (encodingAlphabet))
        return "its saved state is not in the program's encoding";

    const auto byteCount = (juce::int64) count.getLargeIntValue();

    if (byteCount == 0 || byteCount > ((juce::int64) characters.length() * 6 + 7) / 8)
        return "its saved state does not hold the number of bytes it announces";

    juce::MemoryBlock chunk;

    if (!chunk.fromBase64Encoding (encodedState) ||
        !StateChunkReader::isAcceptableChunk (chunk.getData(), (int) chunk.getSize()))
        return "its saved state cannot be read";

    return {};
}

juce::String StandaloneSettingsCheck::findFault (const juce::File& settingsFile)
{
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

    if (!folder.isDirectory() && !folder.createDirectory())
        return "the folder " + folder.getFullPathName() + " cannot be created";

    if (settingsFile.isDirectory())
        return settingsFile.getFullPathName() + " is a folder";

    if (settingsFile.existsAsFile() ? !settingsFile.hasWriteAccess() : !folder.hasWriteAccess())
        return "the program may not write " + settingsFile.getFullPathName();

    return {};
}

juce::File StandaloneSettingsCheck::corruptFileName (const juce::File& settingsFile, juce::Time now)
{
    const auto base = settingsFile.getFileName() + ".corrupt-" + now.formatted ("%Y%m%d-%H%M%S");
    auto name = settingsFile.getSiblingFile (base);

    for (int n = 2; name.exists(); ++n)
        name = settingsFile.getSiblingFile (base + "-" + juce::String (n));

    return name;
}

StandaloneSettingsCheck::Outcome StandaloneSettingsCheck::prepare (const juce::File& settingsFile,
                                                                   juce::Time now)
{
    Outcome outcome;
    juce::StringArray notices;

    // A folder in the file's place holds nothing to read.
    outcome.mayRead = !settingsFile.isDirectory();
    const auto fault = findFault (settingsFile);

    if (fault.isNotEmpty())
    {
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

    outcome.notice = notices.joinIntoString ("\n\n");
    return outcome;
}
