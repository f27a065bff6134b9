#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace dovrik
{
namespace
{
const juce::Identifier stateTag{"DovrikCompressorState"};
const juce::Identifier versionAttribute{"version"};

// The framing copyXmlToBinary writes: this magic number and the text's length (both 32-bit
// little-endian), the text, one terminating zero.
constexpr std::uint32_t xmlMagic = 0x21324356;
constexpr std::size_t headerSize = 8;

// What XmlElement::writeTo writes before the element on a single line.
constexpr std::string_view xmlPrologue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <";

std::uint32_t littleEndianWord(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Reads the fixed form from the front of text, left to right; any mismatch ends the reading.
class Reader
{
public:
    explicit Reader(std::string_view textToRead) : text(textToRead) {}

    bool literal(std::string_view expected)
    {
        if (text.substr(0, expected.size()) != expected)
            return false;
        text.remove_prefix(expected.size());
        return true;
    }

    // ` key="value"`: the value up to the next quote, or empty when the form is not there.
    std::optional<std::string_view> attribute(std::string_view key)
    {
        if (!literal(" ") || !literal(key) || !literal("=\""))
            return std::nullopt;
        const auto end = text.find('"');
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto value = text.substr(0, end);
        text.remove_prefix(end + 1);
        return value;
    }

    bool atEnd() const { return text.empty(); }

private:
    std::string_view text;
};

// The whole text one decimal number, as the writer writes it, of a finite float inside range.
std::optional<float> controlValue(std::string_view text, const NativeRange& range)
{
    double value = 0.0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // A first, wider check in double precision: it refuses NaN and infinities, and keeps the narrowing
    // below from values beyond a float's range, where it would be undefined.
    if (text.empty() || error != std::errc() || stop != end ||
        !(value >= range.low - 1.0 && value <= range.high + 1.0))
        return std::nullopt;
    const auto narrowed = static_cast<float>(value);
    if (!range.contains(narrowed))
        return std::nullopt;
    return narrowed;
}
} // namespace

void writeState(const SavedState& state, juce::MemoryBlock& destination)
{
    juce::XmlElement xml(stateTag);
    xml.setAttribute(versionAttribute, state.sidechain ? sidechainStateVersion : savedStateVersion);
    for (int i = 0; i < numControls; ++i)
        xml.setAttribute(parameterTable[static_cast<size_t>(i)].key,
                         static_cast<double>(state.controls[static_cast<size_t>(i)]));
    xml.setAttribute(parameterTable[bypassIndex].key, state.bypass ? 1 : 0);
    if (state.sidechain)
        xml.setAttribute(sidechainSwitch.key, 1);
    juce::AudioProcessor::copyXmlToBinary(xml, destination);
}

std::vector<char> writeStateBytes(const SavedState& state)
{
    juce::MemoryBlock chunk;
    writeState(state, chunk);
    const auto* bytes = static_cast<const char*>(chunk.getData());
    return std::vector<char>(bytes, bytes + chunk.getSize());
}

std::optional<SavedState> readState(const void* data, int sizeInBytes, const SavedState& current)
{
    if (data == nullptr || sizeInBytes <= static_cast<int>(headerSize))
        return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto size = static_cast<std::size_t>(sizeInBytes);
    if (littleEndianWord(bytes) != xmlMagic || littleEndianWord(bytes + 4) != size - headerSize - 1 ||
        bytes[size - 1] != 0)
        return std::nullopt;

    const std::string_view text(reinterpret_cast<const char*>(bytes + headerSize), size - headerSize - 1);
    for (const char c : text)
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;

    Reader reader(text);
    const std::string tag = stateTag.toString().toStdString();
    if (!reader.literal(xmlPrologue) || !reader.literal(tag))
        return std::nullopt;
    const auto version = reader.attribute(versionAttribute.toString().toStdString());
    const bool keyed = version && *version == std::to_string(sidechainStateVersion);
    if (!version || (*version != std::to_string(savedStateVersion) && !keyed))
        return std::nullopt;
    std::array<std::string_view, numParameters> values;
    for (const auto& info : parameterTable)
    {
        const auto value = reader.attribute(info.key);
        if (!value)
            return std::nullopt;
        values[static_cast<size_t>(info.index)] = *value;
    }
    std::optional<std::string_view> sidechain;
    if (keyed)
    {
        sidechain = reader.attribute(sidechainSwitch.key);
        if (!sidechain)
            return std::nullopt;
    }
    if (!reader.literal("/>") || !reader.atEnd())
        return std::nullopt;

    SavedState state = current;
    for (int i = 0; i < numControls; ++i)
        if (const auto value = controlValue(values[static_cast<size_t>(i)], nativeRangeOf(i)))
            state.controls[static_cast<size_t>(i)] = *value;
    if (values[bypassIndex] == "0" || values[bypassIndex] == "1")
        state.bypass = values[bypassIndex] == "1";
    if (!sidechain)
        state.sidechain = false;
    else if (*sidechain == "0" || *sidechain == "1")
        state.sidechain = *sidechain == "1";
    return state;
}
} // namespace dovrik
