#pragma once

#include <juce_core/juce_core.h>

/** The standalone program's look at its settings file before JUCE reads it.

    JUCE reads the file with its XML parser and decodes the saved state in it without limits: a
    damaged or hand-edited file can hang the parser, exhaust the stack or make the decoder ask
    for gigabytes, before any window shows. So the file is first read the way a saved state is
    (bounded size, valid UTF-8, the state reader's XML check), its saved state is decoded and
    checked as a state chunk, and a file that fails is moved aside, never deleted or written
    over. The program then starts from defaults and tells the user where the file went.

    The check also finds out whether settings can be saved at all (a folder where the file
    belongs, a file where its folder belongs, no write access), so that the program can say so
    instead of losing the user's changes silently.

    A settings path that is a symbolic link (as dotfile managers make them) stands for the file
    it leads to: that file is checked, and it is the one JUCE reads and writes, so that saving
    keeps the link. A path that is no plain file (a named pipe, a device, a socket, a link that
    leads nowhere) is never opened, since opening some of them blocks; it is left as it is.
*/
class StandaloneSettingsCheck
{
public:
    /** Far above any settings file the program writes (a few kilobytes). */
    static constexpr juce::int64 maxFileSize = 1024 * 1024;

    struct Outcome
    {
        /** The file JUCE reads and writes: the settings path, or the file its links lead to. */
        juce::File settingsFile;
        /** JUCE may read the file (it is sound, or absent). */
        bool mayRead = true;
        /** JUCE may write the file when settings change. */
        bool maySave = true;
        /** Where a refused file was moved; nonexistent when nothing was moved. */
        juce::File movedTo;
        /** What the user should be told, empty when all is well. */
        juce::String notice;
    };

    /** Checks the file, moves it aside when it is refused, and says what JUCE may do with it. */
    static Outcome prepare (const juce::File& settingsPath, juce::Time now = juce::Time::getCurrentTime());

    /** The file behind the settings path, found without opening anything, and why it cannot be
        used at all (empty when it can, or when nothing is there). */
    struct Location
    {
        juce::File file;
        juce::String fault;
    };
    static Location locate (const juce::File& settingsPath);

    /** Why the file's content is refused, or an empty text when JUCE may read it. */
    static juce::String findFault (const juce::File& settingsFile);

    /** Why the state text of "filterState" cannot be restored, or an empty text. The text is
        JUCE's memory-block encoding: a byte count, a full stop, six bits a character. */
    static juce::String findStateFault (const juce::String& encodedState);

    /** Why settings cannot be written to the file, or an empty text. */
    static juce::String findSaveFault (const juce::File& settingsFile);

    /** The name a refused file is moved to: beside it, with the time of the move. */
    static juce::File corruptFileName (const juce::File& settingsFile, juce::Time now);
};
