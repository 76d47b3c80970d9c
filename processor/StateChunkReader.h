#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Turns the bytes of a saved state into its XML document, whatever the bytes are.

    The framing is JUCE's binary XML wrapper: the magic number "VC2!", a little-endian length n,
    n bytes of UTF-8 text, a zero byte. A length larger than the data is cut to the data.
    Text that is not valid UTF-8 is refused: JUCE's string functions assume valid UTF-8 and
    read and write past their buffers on malformed sequences.

    The bytes may come from anywhere (a damaged project, a hand-edited file), so they are checked
    before JUCE's XML parser sees them: the parser recurses once per nesting level, expands
    entities from a document type declaration without bound, reads past the end of a truncated
    character reference, loops for ever on a processing instruction followed by text inside an
    element, and appends attribute text one piece at a time. Texts that are not plain
    well-formed XML (elements, quoted attributes, text, comments, CDATA, the predefined or
    numeric character references, processing instructions before the root element, and inside
    it those that a tag follows) are
    refused, and so are document type declarations, nesting deeper than maxNestingDepth and
    attribute values with more than maxReferencesPerAttribute character references. Everything
    a processor ever writes is far inside these limits.
*/
class StateChunkReader
{
public:
    static constexpr int maxNestingDepth = 32;
    static constexpr int maxReferencesPerAttribute = 256;

    /** The chunk's root element, or nullptr when the bytes are not an acceptable chunk. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

    /** True when the processor takes the chunk: it parses, and its root element is the
        processor's "NuvPRESET" (in any case). */
    static bool isAcceptableChunk (const void* data, int sizeInBytes);

    /** The text of a chunk's XML, up to its first zero byte; empty when the framing is wrong or
        the text is not valid UTF-8. */
    static juce::String extractText (const void* data, int sizeInBytes);

    /** True when the bytes are shortest-form UTF-8 of code points up to 0x10FFFF. */
    static bool isValidUtf8Text (const void* data, size_t sizeInBytes);

    /** True when the text is XML that the parser may be given (see the class comment). */
    static bool isAcceptableXml (const juce::String& text);
};
