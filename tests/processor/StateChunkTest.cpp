/*
 * Checks how the processor writes and reads its saved state chunk: a little-endian magic number,
 * the text's length, the XML text and a trailing zero byte. The writer tests compare a fresh
 * processor's output byte for byte with defaultXml and check how ValueMidi is derived. The
 * StateChunk fixture first moves every parameter off its default, so each reader test compares the
 * whole value vector with `before`, edited through changedFrom for the elements it expects to
 * land. Reader tests cover round trips, invalid, truncated and random chunks, case rules,
 * duplicates, non-finite values, nesting and size, and then call StateChunkReader's UTF-8
 * extraction and XML acceptance directly.
 */
#include "ProcessorTestAccess.h"
#include "StateChunkReader.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// The exact text a fresh processor writes, 847 bytes long. Its PARAM elements come in parameter
// index order, which the ValueMidi test relies on when it looks a child up by index.
const char* const defaultXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NuvPRESET>"
    "<PARAM ID=\"pot_inl\" ValueFloat=\"1.0\" ValueMidi=\"127\">Input Left</PARAM>"
    "<PARAM ID=\"pot_inr\" ValueFloat=\"1.0\" ValueMidi=\"127\">Input Right</PARAM>"
    "<PARAM ID=\"pot_swl\" ValueFloat=\"0.5039370059967041\" ValueMidi=\"64\">Swell</PARAM>"
    "<PARAM ID=\"btn_rpt\" ValueFloat=\"0.5039370059967041\" ValueMidi=\"64\">Repeat</PARAM>"
    "<PARAM ID=\"btn_ton\" ValueFloat=\"1.0\" ValueMidi=\"127\">Tone</PARAM>"
    "<PARAM ID=\"btn_spd\" ValueFloat=\"0.5039370059967041\" ValueMidi=\"64\">Speed</PARAM>"
    "<PARAM ID=\"btn_hd1\" ValueFloat=\"0.0\" ValueMidi=\"0\">Head 1</PARAM>"
    "<PARAM ID=\"btn_hd2\" ValueFloat=\"0.0\" ValueMidi=\"0\">Head 2</PARAM>"
    "<PARAM ID=\"btn_hd3\" ValueFloat=\"1.0\" ValueMidi=\"1\">Head 3</PARAM>"
    "<PARAM ID=\"btn_tnd\" ValueFloat=\"0.0\" ValueMidi=\"0\">Tone Defeat</PARAM>"
    "<PARAM ID=\"btn_tog\" ValueFloat=\"1.0\" ValueMidi=\"1\">Delay On/Off</PARAM>"
    "</NuvPRESET>";

/** The binary framing around an XML text, with a length field that may be set freely. */
juce::MemoryBlock makeChunk (const std::string& xml, int64_t lengthField = -1, bool trailingZero = true)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // A negative lengthField means the real text size. Any other value keeps only its low 32 bits,
    // so 0x80000000 and 0xffffffff arrive as lengths that do not fit a positive int.
    out.writeInt ((int) (lengthField < 0 ? (int64_t) xml.size() : lengthField));
    out.write (xml.data(), xml.size());
    // Leaving out the zero byte lets a test end the data exactly at the last character of the
    // text.
    if (trailingZero)
        out.writeByte (0);
    return out.getMemoryBlock();
}

// Wraps the children in a root element, NuvPRESET unless another root name is given, behind the
// same declaration that defaultXml uses.
std::string paramsXml (const std::string& children, const std::string& root = "NuvPRESET")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

// Values in parameter order, so one vector comparison checks every parameter at once.
std::vector<float> values (const QuorvelAudioProcessor& processor)
{
    std::vector<float> result;
    for (auto* parameter : processor.parameters)
        result.push_back (parameter->getValue());
    return result;
}

/** A processor whose values are all off their defaults, so that any change is visible. */
struct StateChunk : ::testing::Test
{
    StateChunk()
    {
        // Index i gets 0.01 * (i + 1), from 0.01 up to 0.11. None of these is 0, 1 or a default,
        // so a value read from a chunk always shows.
        for (int i = 0; i < numParameters; ++i)
            processor.parameters[(size_t) i]->setValue (0.01f * (float) (i + 1));
        before = values (processor);
    }

    void apply (const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // For example, {{7, 1.0f}} returns `before` with only index 7 set to 1.
    std::vector<float> changedFrom (std::initializer_list<std::pair<int, float>> changes) const
    {
        auto expected = before;
        for (const auto& change : changes)
            expected[(size_t) change.first] = change.second;
        return expected;
    }

    QuorvelAudioProcessor processor;
    std::vector<float> before;
};
} // namespace

TEST (StateChunkWriter, FreshProcessorWritesTheDefaultChunkByteForByte)
{
    QuorvelAudioProcessor processor;
    juce::MemoryBlock chunk;
    // Stale bytes in the block show whether the writer replaces its contents instead of appending
    // to them.
    chunk.append ("stale content that must be replaced", 35);
    processor.getStateInformation (chunk);

    const auto expected = makeChunk (defaultXml);
    // 856 bytes is the 8-byte header, the 847 text bytes and the zero byte.
    ASSERT_EQ (chunk.getSize(), 856u);
    EXPECT_EQ (std::strlen (defaultXml), 847u);
    EXPECT_EQ (chunk, expected);

    const auto* bytes = static_cast<const uint8_t*> (chunk.getData());
    // The length field 0x4f, 0x03 reads little-endian as 3 * 256 + 79 = 847.
    const uint8_t header[] = {0x56, 0x43, 0x32, 0x21, 0x4f, 0x03, 0x00, 0x00};
    EXPECT_TRUE (std::equal (header, header + 8, bytes));
    EXPECT_EQ (bytes[855], 0);
}

// The cases show the maximum at 127 for the pots and 1 for the head switches. Swell at 0.5 gives
// 127 * 0.5 = 63.5, truncated to 63, and head1 at 0.5 gives 0.5, truncated to 0.
TEST (StateChunkWriter, ValueMidiIsMaxTimesValueTruncated)
{
    const struct
    {
        Parameter::Index index;
        float value;
        const char* valueFloat;
        int valueMidi;
    } cases[] = {
        {Parameter::swell, 0.5f, "0.5", 63},
        {Parameter::inputLeft, 5.0f, "1.0", 127}, // held within the range, and written as held
        {Parameter::inputLeft, -0.2f, "0.0", 0},
        {Parameter::head1, 0.5f, "0.5", 0},
        {Parameter::head3, 1.0f, "1.0", 1},
        {Parameter::repeat, 0.0f, "0.0", 0},
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor processor;
        processor.parameters[(size_t) c.index]->setValue (c.value);
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (xml, nullptr);
        // The child's position matches the parameter index because the writer emits elements in
        // index order.
        const auto* element = xml->getChildElement (c.index);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("ID"), parameterDefinitions[c.index].id);
        if (c.valueFloat != nullptr)
        {
            EXPECT_EQ (element->getStringAttribute ("ValueFloat"), c.valueFloat);
        }
        EXPECT_EQ (element->getStringAttribute ("ValueMidi"), juce::String (c.valueMidi)) << c.value;
    }
}

TEST_F (StateChunk, RoundTripRestoresEveryValueExactly)
{
    // Subnormals (1e-40 and 0x1p-149, the smallest positive float), the largest float below 1 and
    // values with no short decimal form check that the written text keeps every bit.
    const float written[numParameters] = {0.123456789f, 1.0f / 3.0f, 64.0f / 127.0f, 0.75f, 1e-40f,   0.0f,
                                          1.0f,         1e-7f,       0.99999994f,    0.5f,  0x1p-149f};
    QuorvelAudioProcessor source;
    for (int i = 0; i < numParameters; ++i)
        source.parameters[(size_t) i]->setValue (written[i]);

    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    apply (chunk);

    EXPECT_EQ (values (processor), std::vector<float> (written, written + numParameters));

    // Restoring reaches the engine at once.
    processor.prepareToPlay (44100.0, 512);
    // A second restore after prepareToPlay shows that values reach an engine that already exists.
    apply (chunk);
    // Index 3 is the repeat parameter, written as 0.75, and the engine's target is expected to be
    // its square, 0.5625.
    EXPECT_EQ (ProcessorTestAccess::engine (processor).getTargets().repeat, 0.75f * 0.75f);

    // What was read back is written back byte for byte.
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (again, chunk);
}

TEST_F (StateChunk, InvalidChunksChangeNothing)
{
    const auto valid = paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/>");
    auto wrongMagic = makeChunk (valid);
    // A wrong first magic byte must be refused even though the framing and the XML are otherwise
    // valid.
    static_cast<char*> (wrongMagic.getData())[0] = 0x57;

    // Empty data, a header with no text, zero and oversized length fields, wrong root names,
    // malformed XML, a recursive entity, an unfinished character reference and text after a
    // processing instruction. Each must leave every value untouched.
    const std::vector<juce::MemoryBlock> chunks = {
        juce::MemoryBlock(),
        makeChunk (valid).getSize() > 8 ? juce::MemoryBlock (makeChunk (valid).getData(), 8)
                                        : juce::MemoryBlock(),
        wrongMagic,
        makeChunk (valid, 0),
        makeChunk (valid, 0x80000000LL),
        makeChunk (valid, 0xffffffffLL),
        makeChunk (paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/>", "NuvPRESETx")),
        makeChunk (paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/>", "Preset")),
        makeChunk (paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"0.5\">")),      // not closed
        makeChunk (paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=0.5/>")),         // unquoted
        makeChunk (paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/></x>")), // mismatched
        makeChunk ("not xml at all"),
        makeChunk ("<?xml version=\"1.0\"?><!DOCTYPE NuvPRESET [<!ENTITY a \"&a;\">]>"
                   "<NuvPRESET><PARAM ID=\"pot_inl\" ValueFloat=\"0.5\">&a;</PARAM></NuvPRESET>"),
        makeChunk (paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"0.5&#x\"/>")),
        makeChunk (paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"0.5\">x<?pi?> y</PARAM>")),
    };

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        apply (chunks[i]);
        EXPECT_EQ (values (processor), before) << "chunk " << i;
    }

    // A null pointer with a positive size and a negative size must both be ignored.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (valid.data(), -5);
    EXPECT_EQ (values (processor), before);
}

TEST_F (StateChunk, LengthBeyondTheDataIsCutToTheData)
{
    // A length field far beyond the data, with no zero byte, still restores index 7, btn_hd2, from
    // the text that is present.
    apply (makeChunk (paramsXml ("<PARAM ID=\"btn_hd2\" ValueFloat=\"1\"/>"), 1000000, false));
    EXPECT_EQ (values (processor), changedFrom ({{7, 1.0f}}));
}

TEST_F (StateChunk, TagCaseIsIgnoredAttributeCaseIsNot)
{
    const struct
    {
        std::string xml;
        std::vector<float> expected;
    } cases[] = {
        {"<nuvpreset><param ID=\"pot_swl\" ValueFloat=\"0.75\"/></nuvpreset>", changedFrom ({{2, 0.75f}})},
        {paramsXml ("<PARAM id=\"pot_swl\" ValueFloat=\"0.75\"/>"), before},
        {paramsXml ("<PARAM ID=\"pot_swl\" valuefloat=\"0.75\"/>"), changedFrom ({{2, 0.0f}})},
        {paramsXml ("<PARAM ID=\"POT_INL\" ValueFloat=\"0.75\"/>"), before},
        {paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"2\"/>"), changedFrom ({{0, 1.0f}})},
        {paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"junk\"/>"), changedFrom ({{0, 0.0f}})},
    };

    for (const auto& c : cases)
    {
        // Every case starts from the fixture's values again, because the previous case may have
        // changed one.
        for (int i = 0; i < numParameters; ++i)
            processor.parameters[(size_t) i]->setValue (before[(size_t) i]);

        apply (makeChunk (c.xml));
        EXPECT_EQ (values (processor), c.expected) << c.xml;
    }
}

TEST_F (StateChunk, SubsetsDuplicatesAndStrangersAreHandledElementByElement)
{
    // Only PARAM elements that are direct children of the root and carry a known ID count. Text,
    // comments, other tags, nested elements, unknown IDs and CDATA content are skipped, extra
    // attributes and ValueMidi are ignored, and the later btn_spd (0.7) overrides the earlier one.
    apply (makeChunk (paramsXml ("text<!-- note --><PARAM ID=\"btn_spd\" ValueFloat=\"0.2\">Speed</PARAM>"
                                 "<OTHER ID=\"pot_inl\" ValueFloat=\"0.9\"/>"
                                 "<PARAM ID=\"btn_spd\" ValueFloat=\"0.7\" ValueMidi=\"3\" Extra=\"x\"/>"
                                 "<GROUP><PARAM ID=\"pot_inr\" ValueFloat=\"0.9\"/></GROUP>"
                                 "<PARAM ID=\"nothing\" ValueFloat=\"0.9\"/>"
                                 "<![CDATA[<PARAM ID=\"pot_swl\" ValueFloat=\"0.9\"/>]]>"
                                 "<PARAM ID=\"btn_hd2\" ValueFloat=\"1\"/>")));

    EXPECT_EQ (values (processor), changedFrom ({{5, 0.7f}, {7, 1.0f}}));
}

TEST_F (StateChunk, NonFiniteValuesSkipTheirElementOnly)
{
    // NaN, infinities and values that overflow a float skip their own element only. 0.25 lands at
    // index 4, and 5e-99999999999 underflows to 0 and lands at index 6.
    apply (makeChunk (paramsXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"nan\"/>"
                                 "<PARAM ID=\"pot_inr\" ValueFloat=\"inf\"/>"
                                 "<PARAM ID=\"pot_swl\" ValueFloat=\"1e39\"/>"
                                 "<PARAM ID=\"btn_rpt\" ValueFloat=\"-1e400\"/>"
                                 "<PARAM ID=\"btn_ton\" ValueFloat=\"0.25\"/>"
                                 "<PARAM ID=\"btn_spd\" ValueFloat=\"1e99999999999\"/>"
                                 "<PARAM ID=\"btn_hd1\" ValueFloat=\"5e-99999999999\"/>")));

    EXPECT_EQ (values (processor), changedFrom ({{4, 0.25f}, {6, 0.0f}}));
}

TEST_F (StateChunk, EveryTruncationIsAppliedWholeOrNotAtAll)
{
    QuorvelAudioProcessor source;
    for (int i = 0; i < numParameters; ++i)
        source.parameters[(size_t) i]->setValue (0.5f + 0.01f * (float) i);

    juce::MemoryBlock full;
    source.getStateInformation (full);
    const auto restored = values (source);

    // Each prefix keeps the full length in its header, so shorter data is cut to what is there.
    for (size_t size = 0; size <= full.getSize(); ++size)
    {
        for (int i = 0; i < numParameters; ++i)
            processor.parameters[(size_t) i]->setValue (before[(size_t) i]);

        processor.setStateInformation (full.getData(), (int) size);
        const auto now = values (processor);
        // A prefix either restores all values or none, never some of them.
        EXPECT_TRUE (now == before || now == restored) << "size " << size;
        // Only the end tag and the zero byte are missing from the smallest accepted chunk.
        EXPECT_EQ (now == restored, size + 1 >= full.getSize()) << "size " << size;
    }
}

TEST_F (StateChunk, RandomBytesChangeNothing)
{
    // A fixed seed makes any failing round reproducible.
    std::mt19937 random (20240601);

    for (int round = 0; round < 2000; ++round)
    {
        std::string bytes ((size_t) (random() % 300), '\0');
        for (auto& byte : bytes)
            byte = (char) (random() & 0xff);

        // Half of them carry the right framing, so that the XML checks are reached too.
        if (round % 2 == 0)
        {
            // Up to 299 random bytes behind a correct magic number, with a random length field of
            // up to 399.
            apply (makeChunk (bytes, (int64_t) (random() % 400)));
        }
        else
        {
            processor.setStateInformation (bytes.data(), (int) bytes.size());
        }

        ASSERT_EQ (values (processor), before) << "round " << round;
    }
}

TEST_F (StateChunk, DeepNestingIsRefusedAndModestNestingIgnored)
{
    // 200000 unclosed open tags must be refused as a whole, even though a valid PARAM follows
    // them.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    apply (makeChunk (paramsXml (deep + "<PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/>")));
    EXPECT_EQ (values (processor), before);

    std::string modest = "<PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/>";
    // Twenty levels of nesting are read, but the PARAM inside them is not a direct child and is
    // ignored. Only the direct btn_hd1 (index 6) lands.
    for (int i = 0; i < 20; ++i)
        modest = "<a>" + modest + "</a>";
    apply (makeChunk (paramsXml (modest + "<PARAM ID=\"btn_hd1\" ValueFloat=\"1\"/>")));
    EXPECT_EQ (values (processor), changedFrom ({{6, 1.0f}}));
}

TEST_F (StateChunk, HugeFlatDocumentIsReadInFull)
{
    std::string children;
    // 50000 elements with values of up to 99 are held to the range. The last element carries a 1
    // MiB attribute and wins with 0.375 because later duplicates override earlier ones.
    for (int i = 0; i < 50000; ++i)
        children +=
            "<PARAM ID=\"btn_spd\" ValueFloat=\"" + std::to_string (i % 100) + "\">Speed &amp; more</PARAM>";
    children += "<PARAM ID=\"btn_spd\" ValueFloat=\"0.375\" Note=\"" + std::string (1 << 20, 'x') + "\"/>";

    apply (makeChunk (paramsXml (children)));
    EXPECT_EQ (values (processor), changedFrom ({{5, 0.375f}}));
}

TEST (StateChunkReader, TextMustBeValidUtf8AndEndsAtAZeroByte)
{
    const struct
    {
        std::string text;
        const char* expected;
    } cases[] = {
        {"ab\xc3\xa9", "ab\xc3\xa9"},
        {"ab\xf0\x9f\x8e\xb5", "ab\xf0\x9f\x8e\xb5"},
        {std::string ("ab\0cd", 5), "ab"},
        {"ab\xf0", ""}, // cut off by the end of the data
        {"ab\xf0\x9f", ""},
        {"ab\xc3(", ""},            // missing continuation
        {"ab\x80", ""},             // stray continuation
        {"ab\xc0\xaf", ""},         // overlong
        {"ab\xed\xa0\x80", ""},     // surrogate
        {"ab\xf4\x90\x80\x80", ""}, // beyond 0x10FFFF
        {"ab\xff", ""},
    };

    for (const auto& c : cases)
    {
        // A heap copy of exactly the chunk's size, so that any read beyond it is caught.
        const auto chunk = makeChunk (c.text, -1, false);
        std::vector<char> heapCopy (static_cast<const char*> (chunk.getData()),
                                    static_cast<const char*> (chunk.getData()) + chunk.getSize());
        // The chunk has no zero byte here, so extraction must stop at the end of the data.
        const auto text = StateChunkReader::extractText (heapCopy.data(), (int) heapCopy.size());
        EXPECT_EQ (text, juce::String::fromUTF8 (c.expected)) << c.text;
    }
}

TEST (StateChunkReader, AcceptsPlainXmlOnly)
{
    const struct
    {
        const char* text;
        bool acceptable;
    } cases[] = {
        {"<a/>", true},
        {"  <?xml version=\"1.0\"?> <!-- c --> <a x='1' y = \"&lt;&#65;&#x42;\">t&amp;<b/></a> "
         "trailing",
         true},
        {"<a><![CDATA[ <b> ]]></a>", true},
        {"<a>", false},
        {"<a></b>", false},
        {"<a x=\"<\"/>", false},
        {"<a x=\"&#x110000;\"/>", false},
        {"<a x=\"&#0;\"/>", false},
        {"<a x=\"&unknown;\"/>", false},
        {"<a>&#x41</a>", false},
        {"<!DOCTYPE a><a/>", false},
        {"text<a/>", false},
        {"<a x=\"1\"y=\"2\"/>", false},
        {"< a/>", false},
        {"<a><!-- unterminated </a>", false},
        {"<a><?pi?> text</a>", false},
        {"<a><?pi?><b/></a>", true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateChunkReader::isAcceptableXml (juce::String::fromUTF8 (c.text)), c.acceptable)
            << c.text;

    // Builds one attribute holding `count` &amp; references.
    auto withReferences = [] (int count)
    {
        juce::String text ("<a x=\"");
        for (int i = 0; i < count; ++i)
            text << "&amp;";
        return text + "\"/>";
    };

    // Exactly maxReferencesPerAttribute references are accepted, and one more is refused.
    EXPECT_TRUE (
        StateChunkReader::isAcceptableXml (withReferences (StateChunkReader::maxReferencesPerAttribute)));
    EXPECT_FALSE (
        StateChunkReader::isAcceptableXml (withReferences (StateChunkReader::maxReferencesPerAttribute + 1)));
}
