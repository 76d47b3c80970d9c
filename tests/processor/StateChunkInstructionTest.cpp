// Processing instructions inside a saved state's root element. JUCE's parser skips them between
// elements, but where text follows one it rewinds to the instruction and loops for ever; the
// state reader takes an instruction only where a tag follows it. Each accepted case here really
// goes through JUCE's parser, so a wrong rule shows as a test that never ends.
#include "QuorvelAudioProcessor.h"
#include "StateChunkReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::MemoryBlock chunkOf (const std::string& children)
{
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NuvPRESET>" + children + "</NuvPRESET>";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.size());
    out.write (xml.data(), xml.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

TEST (StateChunkInstructions, AcceptedWhereATagFollowsRefusedWhereTextFollows)
{
    const std::string headTwoOn = "<PARAM ID=\"btn_hd2\" ValueFloat=\"1\"/>";
    const struct
    {
        std::string children;
        bool accepted;
    } cases[] = {
        {"<?pi?>" + headTwoOn, true},
        {"<?pi data?> \n <!-- c --> <?second?>" + headTwoOn, true},
        {headTwoOn + "<?pi?>", true},
        {"x<?pi?>" + headTwoOn, true},
        {"<?pi?><![CDATA[ text ]]>" + headTwoOn, true},
        {"<?pi?> text" + headTwoOn, false},
        {"<?pi?>&amp;" + headTwoOn, false},
        {"<?pi?> <!-- c --> text" + headTwoOn, false},
        {"<?pi?><?second?>text" + headTwoOn, false},
        {"<?unterminated " + headTwoOn, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.children);
        const auto chunk = chunkOf (c.children);
        EXPECT_EQ (StateChunkReader::isAcceptableChunk (chunk.getData(), (int) chunk.getSize()), c.accepted);

        QuorvelAudioProcessor processor;
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (processor.parameters[Parameter::head2]->getValue(), c.accepted ? 1.0f : 0.0f);
    }
}
} // namespace
