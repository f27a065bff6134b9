#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace dovrik
{
namespace
{
const juce::Identifier stateTag{"DovrikCompressorState"};
const juce::Identifier versionAttribute{"version"};

std::optional<double> readNumber(const juce::XmlElement& xml, const char* key)
{
    if (!xml.hasAttribute(key))
        return std::nullopt;
    const auto text = xml.getStringAttribute(key).trim();
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE"))
        return std::nullopt;
    const double value = text.getDoubleValue();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

void writeState(const SavedState& state, juce::MemoryBlock& destination)
{
    juce::XmlElement xml(stateTag);
    xml.setAttribute(versionAttribute, savedStateVersion);
    for (int i = 0; i < numControls; ++i)
        xml.setAttribute(parameterTable[static_cast<size_t>(i)].key,
                         static_cast<double>(state.controls[static_cast<size_t>(i)]));
    xml.setAttribute(parameterTable[bypassIndex].key, state.bypass ? 1 : 0);
    juce::AudioProcessor::copyXmlToBinary(xml, destination);
}

std::optional<SavedState> readState(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return std::nullopt;
    const auto xml = juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(stateTag))
        return std::nullopt;
    if (xml->getStringAttribute(versionAttribute) != juce::String(savedStateVersion))
        return std::nullopt;

    SavedState state;
    for (int i = 0; i < numControls; ++i)
    {
        const auto value = readNumber(*xml, parameterTable[static_cast<size_t>(i)].key);
        if (!value || !std::isfinite(static_cast<float>(*value)))
            return std::nullopt;
        state.controls[static_cast<size_t>(i)] = static_cast<float>(*value);
    }
    const auto bypassText = xml->getStringAttribute(parameterTable[bypassIndex].key);
    if (bypassText != "0" && bypassText != "1")
        return std::nullopt;
    state.bypass = bypassText == "1";
    return state;
}
} // namespace dovrik
