/*
 * Turns a framed state chunk into an XML element in stages. extractText checks the eight-byte
 * header (magic word, then signed length) and cuts the text at the smallest of the declared
 * length, the bytes present and the first zero byte. It then refuses malformed UTF-8.
 * isAcceptableXml converts the text to UTF-32 and runs XmlChecker, a single forward scan that
 * keeps a stack of open element names instead of recursing. parse hands the text to juce::parseXML
 * only when both checks pass, and isAcceptableChunk adds a test of the root's tag.
 */
#include "StateChunkReader.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr uint32_t binaryXmlMagic = 0x21324356;

// bytes[0] is the low byte, so the result does not depend on the host's byte order; the caller
// must provide four readable bytes.
uint32_t readLittleEndian32 (const uint8_t* bytes) noexcept
{
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) |
           ((uint32_t) bytes[3] << 24);
}

/** Shortest-form UTF-8 of code points up to 0x10FFFF, surrogates excluded. */
bool isValidUtf8 (const uint8_t* text, size_t length) noexcept
{
    for (size_t i = 0; i < length;)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t continuationBytes;
        uint32_t codePoint, smallest;

        // Stray continuation bytes (0x80 to 0xBF) and 0xF8 to 0xFF reach the final else; 0xC0 and
        // 0xC1 pass here but always decode below 0x80, so C0 80 gives 0 and is refused as
        // overlong.
        if ((lead & 0xe0) == 0xc0)
        {
            continuationBytes = 1;
            codePoint = lead & 0x1fu;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            continuationBytes = 2;
            codePoint = lead & 0x0fu;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            continuationBytes = 3;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        // The lead byte plus its continuations need continuationBytes + 1 bytes: with two bytes
        // left and a three-byte form (two continuations), 2 <= 2 refuses it.
        if (length - i <= continuationBytes)
            return false;

        for (size_t k = 1; k <= continuationBytes; ++k)
        {
            const auto next = text[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            // Six bits per continuation: E2 82 AC gives 2, then 0x82, then 0x20AC, which is at
            // least 0x800 and is accepted.
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // F4 90 80 80 decodes to 0x110000 and ED A0 80 to 0xD800; both are refused here.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += continuationBytes + 1;
    }

    return true;
}

/** A strict, iterative well-formedness check over UTF-32 text. */
class XmlChecker
{
public:
    // The text is not copied, so it must outlive the checker; textLength counts UTF-32 units.
    XmlChecker (const juce::juce_wchar* textToCheck, size_t textLength)
        : text (textToCheck)
        , length (textLength)
    {
    }

    bool check()
    {
        if (!skipMisc())
            return false;

        // A document type declaration or anything but an element where the root belongs.
        if (!at ('<') || peek (1) == '!' || peek (1) == '/')
            return false;

        std::vector<Name> openElements;

        // Each pass either advances pos or returns, so the scan is linear in the text's length.
        for (;;)
        {
            // Running out of text while the root is still open means an unclosed element.
            if (pos >= length)
                return false;

            if (at ('<'))
            {
                if (startsWith ("<!--"))
                {
                    // Searching from offset 4 keeps "<!-->" from being closed by its own dashes;
                    // without the offset, "-->" would match two characters in.
                    if (!skipPast ("-->", 4))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    // CDATA content is skipped unchecked, so '<' and '&' inside it are allowed.
                    if (!skipPast ("]]>", 9))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    // Between elements the parser skips instructions, comments and whitespace
                    // together; when text follows them it rewinds to the instruction and loops
                    // for ever, so an instruction is taken only where a tag follows.
                    if (!skipPast ("?>", 2) || !skipToTagAfterInstruction())
                        return false;
                }
                else if (startsWith ("</"))
                {
                    pos += 2;
                    const auto closing = readName();

                    // The end tag must match the innermost open element: "<a><b></a>" fails
                    // because the stack's top is b.
                    if (closing.length == 0 || openElements.empty() ||
                        !sameName (closing, openElements.back()))
                        return false;

                    skipWhitespace();

                    if (!at ('>'))
                        return false;

                    ++pos;
                    openElements.pop_back();

                    // What follows the root element is never parsed.
                    if (openElements.empty())
                        return true;
                }
                else if (peek (1) == '!')
                {
                    // Any other "<!" here, such as a document type declaration inside the root.
                    return false;
                }
                else
                {
                    ++pos;
                    const auto opening = readName();
                    bool isEmptyElement = false;

                    if (opening.length == 0 || !readAttributes (isEmptyElement))
                        return false;

                    if (!isEmptyElement)
                    {
                        // Checked before the push, so at most maxNestingDepth elements are open at
                        // once; the 33rd nested start tag is refused.
                        if ((int) openElements.size() >= StateChunkReader::maxNestingDepth)
                            return false;

                        openElements.push_back (opening);
                    }
                    else if (openElements.empty())
                    {
                        return true;
                    }
                }
            }
            else if (at ('&'))
            {
                if (!readReference())
                    return false;
            }
            else
            {
                // Text is only allowed inside the root element.
                if (openElements.empty())
                    return false;

                // Text advances one character at a time; only '<' and '&' need handling.
                ++pos;
            }
        }
    }

private:
    // Offsets into text rather than copies; sameName compares them in place.
    struct Name
    {
        size_t start = 0, length = 0;
    };

    juce::juce_wchar peek (size_t offset) const noexcept
    {
        // Returns 0 past the end, which never equals a character of the ASCII patterns, so a match
        // near the end fails instead of reading beyond the text.
        return pos + offset < length ? text[pos + offset] : 0;
    }

    bool at (juce::juce_wchar c) const noexcept { return pos < length && text[pos] == c; }

    bool startsWith (const char* ascii) const noexcept
    {
        for (size_t i = 0; ascii[i] != 0; ++i)
            if (peek (i) != (juce::juce_wchar) ascii[i])
                return false;

        return true;
    }

    /** Moves past the first occurrence of terminator at or after pos + offset. */
    bool skipPast (const char* terminator, size_t offset) noexcept
    {
        const size_t terminatorLength = strlen (terminator);

        for (pos += offset; pos + terminatorLength <= length; ++pos)
        {
            if (startsWith (terminator))
            {
                pos += terminatorLength;
                return true;
            }
        }

        return false;
    }

    static bool isWhitespace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // The ASCII characters that the parser takes as part of a tag or attribute name.
    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ':' || c == '.';
    }

    bool skipWhitespace() noexcept
    {
        const auto start = pos;

        while (pos < length && isWhitespace (text[pos]))
            ++pos;

        // Reports whether anything was consumed, which readAttributes needs in order to require a
        // separator before each attribute.
        return pos != start;
    }

    /** Whitespace, comments and processing instructions (the XML declaration among them). */
    bool skipMisc() noexcept
    {
        // Loops until neither a comment nor an instruction starts, so any number of them may come
        // in any order.
        for (;;)
        {
            skipWhitespace();

            if (startsWith ("<!--"))
            {
                if (!skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (!skipPast ("?>", 2))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool skipToTagAfterInstruction() noexcept
    {
        if (!skipMisc())
            return false;

        // "<a><?p?>x</a>" is refused, while "<a><?p?> <b/></a>" is accepted.
        return at ('<');
    }

    // A length of 0 means no name character was at pos; every caller treats that as malformed.
    Name readName() noexcept
    {
        Name name{pos, 0};

        while (pos < length && isNameChar (text[pos]))
            ++pos;

        name.length = pos - name.start;
        return name;
    }

    bool sameName (Name a, Name b) const noexcept
    {
        if (a.length != b.length)
            return false;

        for (size_t i = 0; i < a.length; ++i)
            if (text[a.start + i] != text[b.start + i])
                return false;

        return true;
    }

    // Consumes everything up to and including '>' or "/>"; "<a b='1'c='2'>" is refused because no
    // whitespace precedes c.
    bool readAttributes (bool& isEmptyElement)
    {
        for (;;)
        {
            const bool hadWhitespace = skipWhitespace();

            if (startsWith ("/>"))
            {
                pos += 2;
                isEmptyElement = true;
                return true;
            }

            if (at ('>'))
            {
                ++pos;
                isEmptyElement = false;
                return true;
            }

            // Every attribute needs a name, '=' and a quoted value; bare attribute names are
            // refused.
            if (!hadWhitespace || readName().length == 0)
                return false;

            skipWhitespace();

            if (!at ('='))
                return false;

            ++pos;
            skipWhitespace();

            if (!readQuotedValue())
                return false;
        }
    }

    bool readQuotedValue()
    {
        if (!(at ('"') || at ('\'')))
            return false;

        // The value ends only at the same quote, so "it's" inside double quotes is fine.
        const auto quote = text[pos++];
        int references = 0;

        while (pos < length)
        {
            const auto c = text[pos];

            if (c == quote)
            {
                ++pos;
                return true;
            }

            if (c == '<')
                return false;

            if (c == '&')
            {
                // Counted before the reference is read, so the 257th one in a value is refused.
                if (++references > StateChunkReader::maxReferencesPerAttribute || !readReference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        return false;
    }

    /** The predefined entities and numeric references to a code point from 1 to 0x10FFFF. */
    bool readReference()
    {
        // Entered with pos on the '&'.
        ++pos;

        for (auto* entity : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            if (startsWith (entity))
            {
                pos += strlen (entity);
                return true;
            }
        }

        if (!at ('#'))
            return false;

        ++pos;
        const bool isHex = at ('x') || at ('X');

        if (isHex)
            ++pos;

        const int base = isHex ? 16 : 10;
        // Six hex or seven decimal digits are enough for 0x10FFFF and keep codePoint below 16^6 or
        // 10^7, so the arithmetic cannot overflow; "&#x110000;" passes the digit count but fails
        // the range test below.
        const int maxDigits = isHex ? 6 : 7;
        uint32_t codePoint = 0;
        int digits = 0;

        for (; pos < length && text[pos] != ';'; ++pos)
        {
            // getHexDigitValue gives -1 for a non-hex character, and digit >= base refuses 'a' to
            // 'f' in decimal references.
            const int digit = juce::CharacterFunctions::getHexDigitValue (text[pos]);

            if (digit < 0 || digit >= base || ++digits > maxDigits)
                return false;

            codePoint = codePoint * (uint32_t) base + (uint32_t) digit;
        }

        // "&#;" fails for having no digits, "&#0;" for its value, and a reference cut off at the
        // end for lacking the ';'.
        if (!at (';') || digits == 0 || codePoint == 0 || codePoint > 0x10FFFF)
            return false;

        ++pos;
        return true;
    }

    const juce::juce_wchar* text;
    size_t length;
    size_t pos = 0;
};
} // namespace

juce::String StateChunkReader::extractText (const void* data, int sizeInBytes)
{
    // Eight header bytes plus at least one text byte are needed, so a chunk of exactly 8 bytes is
    // empty.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (data);

    if (readLittleEndian32 (bytes) != binaryXmlMagic)
        return {};

    // Read as signed, so a length of 0x80000000 or more becomes negative and is refused.
    const auto declaredLength = (int32_t) readLittleEndian32 (bytes + 4);

    if (declaredLength <= 0)
        return {};

    const auto* text = bytes + 8;
    // A declared length of 1000 in a 108-byte chunk is cut to the 100 bytes present.
    const auto available = (size_t) juce::jmin (declaredLength, sizeInBytes - 8);

    // As with any C string, the text ends at a zero byte.
    const auto textLength = (size_t) (std::find (text, text + available, 0) - text);

    // JUCE's strings assume valid UTF-8: a malformed sequence makes its decoders read past the
    // data and its conversions write past their buffers.
    if (!isValidUtf8 (text, textLength))
        return {};

    const auto* start = reinterpret_cast<const char*> (text);
    // Built from begin and end pointers, so exactly textLength bytes are taken and no terminator
    // is needed.
    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + textLength));
}

bool StateChunkReader::isAcceptableXml (const juce::String& text)
{
    // utf32 must stay alive through check, because the checker keeps only its pointer;
    // text.length() counts code points, which matches the UTF-32 length.
    const auto utf32 = text.toUTF32();
    XmlChecker checker (utf32.getAddress(), (size_t) text.length());
    return checker.check();
}

std::unique_ptr<juce::XmlElement> StateChunkReader::parse (const void* data, int sizeInBytes)
{
    const auto text = extractText (data, sizeInBytes);

    if (text.isEmpty() || !isAcceptableXml (text))
        return nullptr;

    return juce::parseXML (text);
}

bool StateChunkReader::isAcceptableChunk (const void* data, int sizeInBytes)
{
    const auto root = parse (data, sizeInBytes);
    // The tag is compared ignoring case.
    return root != nullptr && root->getTagName().equalsIgnoreCase ("NuvPRESET");
}

bool StateChunkReader::isValidUtf8Text (const void* data, size_t sizeInBytes)
{
    // Null is refused; a non-null pointer with size 0 passes, since an empty text is valid.
    return data != nullptr && isValidUtf8 (static_cast<const uint8_t*> (data), sizeInBytes);
}
