// The state chunk the host stores: a round trip restores every control bit for bit and Bypass,
// and a chunk that is empty, cut short, random, foreign, of another version or holding a value
// that is no finite number changes nothing at all.
#include "ProcessorTestSupport.h"
#include "SavedState.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace dovrik;
using namespace dovrik_test;

// Values whose decimal form needs all nine significant digits, a subnormal, huge ones and -0.
const float awkwardControls[numControls] = {
    8.53125f + 0x1p-19f, -17.123457f, std::numeric_limits<float>::denorm_min(), 3.0e38f, -0.0f,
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

Snapshot snapshotOf(const DovrikCompressorAudioProcessor& processor)
{
    Snapshot s;
    for (int i = 0; i < numControls; ++i)
        s.controls[static_cast<std::size_t>(i)] = bitsOf(processor.getControl(i));
    s.bypass = processor.bypass.load();
    return s;
}

// A chunk written the way the processor writes one, with edit applied to its XML first.
juce::MemoryBlock chunkWith(const std::function<void(juce::XmlElement&)>& edit)
{
    DovrikCompressorAudioProcessor source(stereoIdentity);
    source.setNativeValue(ratioIndex, 4.0f);
    source.setNativeValue(thresholdIndex, -30.0f);
    source.setNativeValue(makeupGainIndex, 6.0f);
    juce::MemoryBlock chunk;
    source.getStateInformation(chunk);
    auto xml = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), static_cast<int>(chunk.getSize()));
    edit(*xml);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*xml, edited);
    return edited;
}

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

TEST(SavedState, AChunkThatIsNoGoodStateChangesNothing)
{
    juce::MemoryBlock good = chunkWith([](juce::XmlElement&) {});
    std::vector<char> random(300);
    std::uint32_t seed = 12345;
    for (auto& byte : random)
    {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    const std::string plainXml =
        "<DovrikCompressorState version=\"1\" ratio=\"4\" threshold=\"-30\" attack=\"10\" "
        "release=\"100\" makeup=\"6\" bypass=\"0\"/>";

    const auto withAttribute = [](const char* key, const char* value)
    { return chunkWith([=](juce::XmlElement& xml) { xml.setAttribute(key, value); }); };
    const auto without = [](const char* key)
    { return chunkWith([=](juce::XmlElement& xml) { xml.removeAttribute(key); }); };

    const struct
    {
        const char* what;
        juce::MemoryBlock chunk;
    } cases[] = {
        {"an empty chunk", {}},
        {"half a chunk", juce::MemoryBlock(good.getData(), good.getSize() / 2)},
        {"the header alone", juce::MemoryBlock(good.getData(), 8)},
        {"random bytes", juce::MemoryBlock(random.data(), random.size())},
        {"XML that is not binary-wrapped", juce::MemoryBlock(plainXml.data(), plainXml.size())},
        {"another tag", chunkWith([](juce::XmlElement& xml) { xml.setTagName("OtherPluginState"); })},
        {"version 2", withAttribute("version", "2")},
        {"version 1.0", withAttribute("version", "1.0")},
        {"no version", without("version")},
        {"a NaN ratio", withAttribute("ratio", "nan")},
        {"an infinite threshold", withAttribute("threshold", "inf")},
        {"a threshold beyond a float", withAttribute("threshold", "1e39")},
        {"an attack in words", withAttribute("attack", "fast")},
        {"an empty release", withAttribute("release", "")},
        {"a make-up gain with a unit", withAttribute("makeup", "6 dB")},
        {"no attack", without("attack")},
        {"bypass 2", withAttribute("bypass", "2")},
        {"no bypass", without("bypass")},
    };
    for (const auto& c : cases)
    {
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        setAwkwardState(processor);
        const auto before = snapshotOf(processor);
        std::atomic<std::int32_t> changed{0};
        processor.attachChangeFlag(&changed);
        processor.setStateInformation(c.chunk.getData(), static_cast<int>(c.chunk.getSize()));
        EXPECT_EQ(snapshotOf(processor), before) << c.what;
        EXPECT_EQ(changed.load(), 0) << c.what;
    }

    DovrikCompressorAudioProcessor processor(stereoIdentity);
    const auto before = snapshotOf(processor);
    processor.setStateInformation(nullptr, 0);
    processor.setStateInformation(good.getData(), -1);
    EXPECT_EQ(snapshotOf(processor), before);
}

TEST(SavedState, NoPrefixOfAGoodChunkThatCutsIntoItsValuesRestoresAnything)
{
    // A cut after the last value's closing quote loses only the element's end, which the XML
    // reader forgives; every shorter prefix must be refused.
    const juce::MemoryBlock good = chunkWith([](juce::XmlElement&) {});
    const std::string text(static_cast<const char*>(good.getData()) + 8, good.getSize() - 8);
    const auto lastQuote = text.rfind('"', text.find("/>"));
    ASSERT_NE(lastQuote, std::string::npos);
    for (std::size_t length = 0; length <= 8 + lastQuote; ++length)
    {
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        const auto before = snapshotOf(processor);
        processor.setStateInformation(good.getData(), static_cast<int>(length));
        ASSERT_EQ(snapshotOf(processor), before) << "the first " << length << " bytes";
    }
}
} // namespace
