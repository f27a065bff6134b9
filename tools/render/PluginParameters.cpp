#include "PluginParameters.h"

#include "AudioFile.h"
#include "Identity.h"
#include "ParameterTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace dovrik::render
{
namespace
{
bool sameNameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

int findParameter(vst2host::LoadedPlugin& plugin, const ParameterInfo& info)
{
    // Ours keep the table's order; another plug-in may have the same name anywhere.
    if (isDovrikPlugin(plugin))
        return info.index;
    for (int i = 0; i < plugin.effect().numParams; ++i)
        if (sameNameNoCase(plugin.getString(effGetParamName, i), info.name))
            return i;
    return -1;
}

// The shortest text that reads back as exactly this float, so the plug-in's parser lands on the
// very native value the option asked for.
std::string exactText(const ParameterInfo& info, float native)
{
    if (info.index == bypassIndex)
        return native >= 0.5f ? "On" : "Off";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, native).ptr;
    return std::string(buffer, end);
}

void applyNamed(vst2host::LoadedPlugin& plugin, const ParameterRequest& request, int index)
{
    const auto& info = parameterTable[static_cast<std::size_t>(request.index)];
    std::string text = exactText(info, request.value);
    if (plugin.dispatch(effString2Parameter, index, 0, text.data()) != 0)
        return;
    if (!isDovrikPlugin(plugin))
        throw FileError(request.option + ": the plug-in does not take the text \"" + text + "\" for \"" +
                        info.name + "\"; use --param INDEX=VALUE");
    plugin.setParameter(index, info.toNormalised(request.value));
}

std::string nameOf(vst2host::LoadedPlugin& plugin, int index)
{
    return plugin.getString(effGetParamName, index);
}
} // namespace

bool isDovrikPlugin(vst2host::LoadedPlugin& plugin)
{
    const auto id = plugin.effect().uniqueID;
    return id == stereoIdentity.uniqueId || id == monoIdentity.uniqueId;
}

std::string displayText(vst2host::LoadedPlugin& plugin, int index)
{
    std::string text = plugin.getString(effGetParamDisplay, index);
    const std::string label = plugin.getString(effGetParamLabel, index);
    if (!label.empty())
        text += " " + label;
    return text;
}

std::vector<std::string> applyParameters(vst2host::LoadedPlugin& plugin,
                                         const std::vector<ParameterRequest>& requests)
{
    std::vector<std::string> lines;
    for (const auto& request : requests)
    {
        if (request.kind == ParameterRequest::Kind::raw)
        {
            if (request.index >= plugin.effect().numParams)
                throw UsageError(request.option + ": the plug-in has parameters 0 to " +
                                 std::to_string(plugin.effect().numParams - 1));
            plugin.setParameter(request.index, request.value);
            lines.push_back("Parameter " + std::to_string(request.index) + " (" +
                            nameOf(plugin, request.index) + "): " + displayText(plugin, request.index));
            continue;
        }
        if (request.fromPreset && !isDovrikPlugin(plugin))
            throw UsageError(request.option +
                             ": the factory presets are Dovrik Compressor's; another plug-in "
                             "takes --param INDEX=VALUE");
        const auto& info = parameterTable[static_cast<std::size_t>(request.index)];
        const int index = findParameter(plugin, info);
        if (index < 0)
            throw UsageError(request.option + ": the plug-in has no parameter named \"" + info.name +
                             "\" (see --list-params; --param INDEX=VALUE sets any parameter)");
        applyNamed(plugin, request, index);
        lines.push_back(nameOf(plugin, index) + ": " + displayText(plugin, index));
    }
    return lines;
}

std::vector<std::string> parameterListing(vst2host::LoadedPlugin& plugin)
{
    std::vector<std::string> lines;
    for (int i = 0; i < plugin.effect().numParams; ++i)
    {
        char value[32];
        std::snprintf(value, sizeof value, "%.7g", static_cast<double>(plugin.getParameter(i)));
        char line[256];
        std::snprintf(line, sizeof line, "%3d  %-16s %-11s %s", i, nameOf(plugin, i).c_str(), value,
                      displayText(plugin, i).c_str());
        lines.emplace_back(line);
    }
    return lines;
}
} // namespace dovrik::render
