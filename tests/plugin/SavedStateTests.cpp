// The state chunk the host stores: a round trip restores every control bit for bit and Bypass;
// chunks saved by earlier builds restore exactly; a chunk that is not our form changes nothing; a
// value that is unreadable, non-finite or outside the host range leaves that one setting as it was.
#include "ChunkFixtures.h"
#include "ProcessorTestSupport.h"
#include "SavedState.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace dovrik;
using namespace dovrik_test;
namespace fixtures = dovrik_chunk_fixtures;

// In range, but awkward: values whose decimal form needs all nine significant digits, a subnormal,
// the float just below the top of the time range and -0.
const float awkwardControls[numControls] = {
    8.53125f + 0x1p-19f, -17.123457f, std::numeric_limits<float>::denorm_min(), 499.99997f, -0.0f,
};

void setAwkwardState(DovrikCompressorAudioProcessor& processor)
{
    for (int i = 0; i < numControls; ++i)
        processor.setNativeValue(i, awkwardControls[i]);
    processor.bypass.store(true);
}

struct Snapshot
{
    std::array<std::uint32_t, numControls> controls{};
    bool bypass = false;
    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* out)
{
    for (const auto bits : s.controls)
        *out << std::hex << "0x" << bits << " ";
    *out << (s.bypass ? "on" : "off");
}

Snapshot snapshotOf(const DovrikCompressorAudioProcessor& processor)
{
    Snapshot s;
    for (int i = 0; i < numControls; ++i)
        s.controls[static_cast<std::size_t>(i)] = bitsOf(processor.getControl(i));
    s.bypass = processor.bypass.load();
    return s;
}

void setHostValues(DovrikCompressorAudioProcessor& processor, const std::array<float, 6>& values)
{
    for (int i = 0; i < numParameters; ++i)
        processor.setHostValue(i, values[static_cast<std::size_t>(i)]);
}

void restore(DovrikCompressorAudioProcessor& processor, const std::vector<unsigned char>& chunk)
{
    processor.setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
}

std::vector<unsigned char> bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const unsigned char*>(block.getData());
    return {data, data + block.getSize()};
}

// A chunk as the writer frames it (magic, length, text, terminating zero) around the given text.
std::vector<unsigned char> framed(const std::string& text)
{
    const std::uint32_t magic = 0x21324356, length = static_cast<std::uint32_t>(text.size());
    std::vector<unsigned char> chunk;
    chunk.reserve(text.size() + 9);
    for (const std::uint32_t word : {magic, length})
        for (int shift = 0; shift < 32; shift += 8)
            chunk.push_back(static_cast<unsigned char>(word >> shift)); // little-endian
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.push_back(0);
    return chunk;
}

// The text of a chunk saved with settings-a, with edit applied.
std::vector<unsigned char> savedTextWith(const std::function<void(std::string&)>& edit)
{
    const auto saved = fixtures::readChunk(fixtures::savedChunkPath("stereo", fixtures::savedSettings[1]));
    std::string text(saved.begin() + 8, saved.end() - 1);
    edit(text);
    return framed(text);
}

std::vector<unsigned char> withAttribute(const std::string& key, const std::string& value)
{
    return savedTextWith(
        [&](std::string& text)
        {
            const auto start = text.find(" " + key + "=\"", text.find("<Dovrik")) + key.size() + 3;
            text.replace(start, text.find('"', start) - start, value);
        });
}

std::vector<unsigned char> replaced(const std::string& from, const std::string& to)
{
    return savedTextWith([&](std::string& text) { text.replace(text.find(from), from.size(), to); });
}

constexpr std::array<float, 6> otherHostValues{0.3f, 0.45f, 0.6f, 0.15f, 0.35f, 0.0f};

TEST(SavedState, RestoresEveryControlBitForBitAndBypassOnAFreshProcessor)
{
    for (const auto* identity : {&stereoIdentity, &monoIdentity})
    {
        DovrikCompressorAudioProcessor source(*identity);
        setAwkwardState(source);
        juce::MemoryBlock chunk;
        source.getStateInformation(chunk);
        ASSERT_GT(chunk.getSize(), 0u);

        DovrikCompressorAudioProcessor restored(*identity);
        std::atomic<std::int32_t> changed{0};
        restored.attachChangeFlag(&changed);
        restored.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
        EXPECT_EQ(snapshotOf(restored), snapshotOf(source)) << identity->name;
        EXPECT_EQ(changed.load(), 1) << "an open editor must learn of the restored values";
    }
}

TEST(SavedState, ChunksSavedByAnEarlierBuildRestoreExactlyAndAreWrittenAgainByteForByte)
{
    for (const auto* identity : {&stereoIdentity, &monoIdentity})
        for (const auto& settings : fixtures::savedSettings)
        {
            const std::string deliverable = identity->numChannels == 2 ? "stereo" : "mono";
            SCOPED_TRACE(deliverable + " " + settings.name);
            const auto saved = fixtures::readChunk(fixtures::savedChunkPath(deliverable, settings));
            ASSERT_FALSE(saved.empty());

            DovrikCompressorAudioProcessor expected(*identity);
            if (settings.hostValues)
                setHostValues(expected, *settings.hostValues);
            juce::MemoryBlock written;
            expected.getStateInformation(written);
            EXPECT_EQ(bytesOf(written), saved);

            DovrikCompressorAudioProcessor restored(*identity);
            auto others = otherHostValues;
            others[bypassIndex] = expected.bypass ? 0.0f : 1.0f;
            setHostValues(restored, others);
            restore(restored, saved);
            EXPECT_EQ(snapshotOf(restored), snapshotOf(expected));
        }
}

// Chunks that hung the host's thread or read past their buffer in a general XML parser, chunks of
// another form, and chunks cut short: none of them changes anything or tells the editor.
TEST(SavedState, AChunkThatIsNotOurFormChangesNothing)
{
    const auto saved = fixtures::readChunk(fixtures::savedChunkPath("stereo", fixtures::savedSettings[1]));
    std::vector<unsigned char> random(300);
    std::uint32_t seed = 12345;
    for (auto& byte : random)
    {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(seed >> 24);
    }
    const std::string plainXml(saved.begin() + 8, saved.end() - 1);
    auto lengthTooLarge = saved;
    lengthTooLarge[4] = static_cast<unsigned char>(lengthTooLarge[4] + 1);
    auto lengthTooSmall = saved;
    lengthTooSmall[4] = static_cast<unsigned char>(lengthTooSmall[4] - 1);
    auto hugeLength = saved;
    hugeLength[7] = 0x80;
    auto wrongMagic = saved;
    wrongMagic[0] ^= 1;
    auto noTerminator = saved;
    noTerminator.back() = ' ';
    auto trailingByte = saved;
    trailingByte.push_back(0);

    const struct
    {
        std::string what;
        std::vector<unsigned char> chunk;
    } cases[] = {
        {"hang: <m><?"
         "?>>",
         fixtures::readChunk(fixtures::damagedChunkPath("hang-element-then-query"))},
        {"hang: <?"
         "?><m><?"
         "?>>",
         fixtures::readChunk(fixtures::damagedChunkPath("hang-query-element-query"))},
        {"hang: <l><?"
         "?>=",
         fixtures::readChunk(fixtures::damagedChunkPath("hang-element-query-equals"))},
        {"overread: <a>&#x", fixtures::readChunk(fixtures::damagedChunkPath("overread-hex-reference"))},
        {"overread: <a>x&#x1",
         fixtures::readChunk(fixtures::damagedChunkPath("overread-hex-reference-digit"))},
        {"overread: bad UTF-8 in <?...?>",
         fixtures::readChunk(fixtures::damagedChunkPath("overread-header-invalid-utf8"))},
        {"an empty chunk", {}},
        {"half a chunk", {saved.begin(), saved.begin() + static_cast<long>(saved.size() / 2)}},
        {"the header alone", {saved.begin(), saved.begin() + 8}},
        {"random bytes", random},
        {"XML that is not binary-wrapped", {plainXml.begin(), plainXml.end()}},
        {"a length one more than the chunk holds", lengthTooLarge},
        {"a length one less than the text", lengthTooSmall},
        {"a length beyond 2 GB", hugeLength},
        {"another magic number", wrongMagic},
        {"no terminating zero", noTerminator},
        {"a byte after the terminating zero", trailingByte},
        {"a zero inside the text", replaced("ratio", std::string("ra\0io", 5))},
        {"invalid UTF-8 in a value", withAttribute("ratio", "4\xC0\x80")},
        {"valid UTF-8 that is not ASCII", withAttribute("ratio", "4\xC2\xA0")},
        {"another element", replaced("DovrikCompressorState", "OtherPluginState")},
        {"an element name that only begins alike",
         replaced("DovrikCompressorState", "DovrikCompressorStateX")},
        {"version 2", withAttribute("version", "2")},
        {"version 1.0", withAttribute("version", "1.0")},
        {"no version", replaced(" version=\"1\"", "")},
        {"no attack", replaced(" attack=\"17.32671928405762\"", "")},
        {"no bypass", replaced(" bypass=\"1\"", "")},
        {"a repeated attribute", replaced(" makeup=", " ratio=\"2.0\" makeup=")},
        {"an unknown attribute", replaced(" bypass=", " colour=\"red\" bypass=")},
        {"attributes in another order", replaced(" ratio=\"4.687499046325684\" threshold=\"9.0\"",
                                                 " threshold=\"9.0\" ratio=\"4.687499046325684\"")},
        {"an attribute name in capitals", replaced(" attack=", " Attack=")},
        {"a value in single quotes", replaced("makeup=\"8.0\"", "makeup='8.0'")},
        {"an unclosed value", replaced("bypass=\"1\"/>", "bypass=\"1/>")},
        {"a child element", replaced("\"1\"/>", "\"1\"><x/></DovrikCompressorState>")},
        {"a second element", replaced("\"1\"/>", "\"1\"/><DovrikCompressorState/>")},
        {"no XML header", replaced("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ", "")},
        {"a comment", replaced("?> <", "?> <!-- --> <")},
    };
    for (const auto& c : cases)
    {
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        setAwkwardState(processor);
        const auto before = snapshotOf(processor);
        std::atomic<std::int32_t> changed{0};
        processor.attachChangeFlag(&changed);
        restore(processor, c.chunk);
        EXPECT_EQ(snapshotOf(processor), before) << c.what;
        EXPECT_EQ(changed.load(), 0) << c.what;
    }

    DovrikCompressorAudioProcessor processor(stereoIdentity);
    const auto before = snapshotOf(processor);
    processor.setStateInformation(nullptr, 0);
    processor.setStateInformation(nullptr, 64);
    processor.setStateInformation(saved.data(), -1);
    EXPECT_EQ(snapshotOf(processor), before);
}

TEST(SavedState, NoPrefixOfAGoodChunkRestoresAnything)
{
    const auto saved = fixtures::readChunk(fixtures::savedChunkPath("stereo", fixtures::savedSettings[1]));
    for (std::size_t length = 0; length < saved.size(); ++length)
    {
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        const auto before = snapshotOf(processor);
        processor.setStateInformation(saved.data(), static_cast<int>(length));
        ASSERT_EQ(snapshotOf(processor), before) << "the first " << length << " bytes";
    }
}

// One bad value in a chunk that is otherwise ours: that setting keeps the value it had, every other
// one is restored. A value counts as bad when the whole attribute is not one decimal number, or when
// the number is not finite or lies outside what host values 0..1 reach.
TEST(SavedState, ABadValueKeepsItsSettingAndTheOthersAreRestored)
{
    const struct
    {
        const char* what;
        std::vector<unsigned char> chunk;
        int badIndex;
    } cases[] = {
        {"ratio --4", fixtures::readChunk(fixtures::damagedChunkPath("number-ratio-double-minus")),
         ratioIndex},
        {"ratio 4-2", fixtures::readChunk(fixtures::damagedChunkPath("number-ratio-minus-inside")),
         ratioIndex},
        {"ratio 1.2.3", fixtures::readChunk(fixtures::damagedChunkPath("number-ratio-two-points")),
         ratioIndex},
        {"threshold 1e4294967297",
         fixtures::readChunk(fixtures::damagedChunkPath("number-threshold-huge-exponent")), thresholdIndex},
        {"threshold inf", fixtures::readChunk(fixtures::damagedChunkPath("number-threshold-inf")),
         thresholdIndex},
        {"makeup 1000", fixtures::readChunk(fixtures::damagedChunkPath("number-makeup-1000")),
         makeupGainIndex},
        {"ratio 0", fixtures::readChunk(fixtures::damagedChunkPath("number-ratio-zero")), ratioIndex},
        {"attack -5", fixtures::readChunk(fixtures::damagedChunkPath("number-attack-negative")), attackIndex},
        {"release 1e30", fixtures::readChunk(fixtures::damagedChunkPath("number-release-1e30")),
         releaseIndex},
        {"ratio nan", withAttribute("ratio", "nan"), ratioIndex},
        {"threshold -inf", withAttribute("threshold", "-inf"), thresholdIndex},
        {"threshold beyond a float", withAttribute("threshold", "1e39"), thresholdIndex},
        {"attack in words", withAttribute("attack", "fast"), attackIndex},
        {"empty release", withAttribute("release", ""), releaseIndex},
        {"makeup with a unit", withAttribute("makeup", "8 dB"), makeupGainIndex},
        {"makeup with a leading space", withAttribute("makeup", " 8.0"), makeupGainIndex},
        {"makeup with a plus sign", withAttribute("makeup", "+8.0"), makeupGainIndex},
        {"makeup in hexadecimal", withAttribute("makeup", "0x8p0"), makeupGainIndex},
        {"makeup just above 80 dB", withAttribute("makeup", "80.00001"), makeupGainIndex},
        {"ratio just below 1/60", withAttribute("ratio", "0.0166666"), ratioIndex},
        {"ratio just above 60", withAttribute("ratio", "60.00001"), ratioIndex},
        {"threshold just below -40 dB", withAttribute("threshold", "-40.00001"), thresholdIndex},
        {"attack -0.001", withAttribute("attack", "-0.001"), attackIndex},
        {"release 500.0001", withAttribute("release", "500.0001"), releaseIndex},
        {"threshold as a character reference", withAttribute("threshold", "&#57;.0"), thresholdIndex},
        {"bypass 2", withAttribute("bypass", "2"), bypassIndex},
        {"bypass 1.0", withAttribute("bypass", "1.0"), bypassIndex},
        {"bypass empty", withAttribute("bypass", ""), bypassIndex},
    };
    DovrikCompressorAudioProcessor saved(stereoIdentity);
    setHostValues(saved, *fixtures::savedSettings[1].hostValues);
    for (const auto& c : cases)
    {
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        setHostValues(processor, otherHostValues);
        auto expected = snapshotOf(saved);
        const auto before = snapshotOf(processor);
        if (c.badIndex == bypassIndex)
            expected.bypass = before.bypass;
        else
            expected.controls[static_cast<std::size_t>(c.badIndex)] =
                before.controls[static_cast<std::size_t>(c.badIndex)];

        std::atomic<std::int32_t> changed{0};
        processor.attachChangeFlag(&changed);
        ASSERT_FALSE(c.chunk.empty()) << c.what;
        restore(processor, c.chunk);
        EXPECT_EQ(snapshotOf(processor), expected) << c.what;
        EXPECT_EQ(changed.load(), 1) << c.what;
        for (int i = 0; i < numControls; ++i)
            EXPECT_TRUE(processor.getHostValue(i) >= 0.0f && processor.getHostValue(i) <= 1.0f)
                << c.what << ": parameter " << i;
    }
}

TEST(SavedState, TheEdgesOfEachRangeAreTaken)
{
    // The values host values 0 and 1 give, written as the writer writes them, and -0.
    const struct
    {
        int index;
        const char* text;
        float native;
    } cases[] = {
        {ratioIndex, "0.01666666753590107", 0.016666668f},
        {ratioIndex, "59.99999618530273", 59.999996f},
        {ratioIndex, "60.0", 60.0f},
        {thresholdIndex, "-40.0", -40.0f},
        {thresholdIndex, "40.0", 40.0f},
        {attackIndex, "0.0", 0.0f},
        {attackIndex, "-0.0", -0.0f},
        {releaseIndex, "500.0", 500.0f},
        {makeupGainIndex, "-80.0", -80.0f},
        {makeupGainIndex, "80.0", 80.0f},
    };
    for (const auto& c : cases)
    {
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        restore(processor, withAttribute(parameterTable[static_cast<std::size_t>(c.index)].key, c.text));
        EXPECT_EQ(bitsOf(processor.getControl(c.index)), bitsOf(c.native)) << c.text;
    }
}
} // namespace
