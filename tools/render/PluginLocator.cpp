#include "PluginLocator.h"

#include "AudioFile.h"

#include <cstdlib>
#include <filesystem>

namespace dovrik::render
{
const Identity& defaultIdentityFor(int channels)
{
    if (channels == 2)
        return stereoIdentity;
    if (channels == 1)
        return monoIdentity;
    throw FileError(
        "IN has " + std::to_string(channels) +
        " channels; Dovrik Compressor takes 1 (Mono) or 2 (Stereo); use --plugin for another plug-in");
}

std::vector<std::string> pluginCandidates(const Identity& identity)
{
    const std::string fileName = std::string(identity.fileName) + ".so";
    std::vector<std::string> candidates{identity.numChannels == 2 ? DOVRIK_BUILT_STEREO_PLUGIN
                                                                  : DOVRIK_BUILT_MONO_PLUGIN};
    if (const char* vstDir = std::getenv("VST_DIR"); vstDir != nullptr && *vstDir != '\0')
        candidates.push_back((std::filesystem::path(vstDir) / fileName).string());
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        candidates.push_back((std::filesystem::path(home) / ".vst" / fileName).string());
    return candidates;
}

std::string findDefaultPlugin(int channels)
{
    const Identity& identity = defaultIdentityFor(channels);
    const auto candidates = pluginCandidates(identity);
    std::string searched;
    for (const auto& candidate : candidates)
    {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
        searched += (searched.empty() ? "" : ", ") + candidate;
    }
    throw FileError(std::string(identity.name) + " not found (searched " + searched +
                    "); build it or use --plugin");
}
} // namespace dovrik::render
