#include "PluginLocator.h"

#include "AudioFile.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace dovrik::render
{
namespace
{
bool runsFromBuildTree()
{
    std::error_code error;
    const auto self = fs::canonical("/proc/self/exe", error);
    if (error)
        return false;
    const auto built = fs::canonical(DOVRIK_BUILT_RENDERER, error);
    return !error && self == built;
}

void addColonList(std::vector<std::string>& folders, const char* variable)
{
    const char* value = std::getenv(variable);
    if (value == nullptr)
        return;
    const std::string list = value;
    std::size_t start = 0;
    for (;;)
    {
        const auto colon = list.find(':', start);
        const std::string folder =
            list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty())
            folders.push_back(folder);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
}

bool isFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}
} // namespace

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

std::vector<std::string> searchFolders()
{
    std::vector<std::string> folders;
    addColonList(folders, "VST_PATH");
    addColonList(folders, "LXVST_PATH");
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    {
        folders.push_back((fs::path(home) / ".vst").string());
        folders.push_back((fs::path(home) / ".lxvst").string());
    }
    folders.emplace_back("/usr/local/lib/vst");
    folders.emplace_back("/usr/lib/vst");
    return folders;
}

std::vector<std::string> pluginCandidates(const Identity& identity)
{
    const std::string fileName = std::string(identity.fileName) + ".so";
    std::vector<std::string> candidates;
    if (runsFromBuildTree())
        candidates.emplace_back(identity.numChannels == 2 ? DOVRIK_BUILT_STEREO_PLUGIN
                                                          : DOVRIK_BUILT_MONO_PLUGIN);
    for (const auto& folder : searchFolders())
        candidates.push_back((fs::path(folder) / fileName).string());
    return candidates;
}

std::string findDefaultPlugin(int channels)
{
    const Identity& identity = defaultIdentityFor(channels);
    const auto candidates = pluginCandidates(identity);
    std::string searched;
    for (const auto& candidate : candidates)
    {
        if (isFile(candidate))
            return candidate;
        searched += (searched.empty() ? "" : ", ") + candidate;
    }
    throw FileError(std::string(identity.name) + " not found (searched " + searched +
                    "); install it there, set VST_PATH, or use --plugin");
}

std::string resolvePluginOption(const std::string& value)
{
    if (value.find('/') != std::string::npos || isFile(value))
        return value;
    const std::string fileName = fs::path(value).has_extension() ? value : value + ".so";
    for (const auto& folder : searchFolders())
    {
        const std::string candidate = (fs::path(folder) / fileName).string();
        if (isFile(candidate))
            return candidate;
    }
    return value; // the loader says it is missing, naming it
}
} // namespace dovrik::render
