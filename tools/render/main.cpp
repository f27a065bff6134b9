// dovrik-render: renders an audio file through a VST 2.4 plug-in (Dovrik Compressor by default), as a
// host would, and prints what the plug-in shows for the settings and a one-line summary.
#include "AudioFile.h"
#include "Levels.h"
#include "Options.h"
#include "Plot.h"
#include "PluginHost.h"
#include "PluginLocator.h"
#include "PluginParameters.h"
#include "PluginProbe.h"
#include "Progress.h"
#include "Renderer.h"
#include "Summary.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

using namespace dovrik::render;
using dovrik::vst2host::LoadedPlugin;

namespace
{
// When --list-params has no IN to take the rate from.
constexpr double listingSampleRate = 48000.0;

std::unique_ptr<LoadedPlugin> loadPlugin(const std::string& path, double sampleRate, int blockSize)
{
    // A library that crashes or hangs does it in the probe's child process, not here.
    if (const auto problem = probePlugin(path, sampleRate, blockSize))
        throw FileError(*problem);

    std::string error;
    auto plugin = LoadedPlugin::load(path, error);
    if (plugin == nullptr)
        throw FileError(error);
    // The recording would grow by a call or two per block for the whole render.
    plugin->recordCalls = false;
    plugin->hostProcessLevel = kVstProcessLevelOffline;
    return plugin;
}

void checkChannels(LoadedPlugin& plugin, int channels, const std::string& path)
{
    const AEffect& effect = plugin.effect();
    if (effect.numInputs != channels)
        throw FileError("the plug-in takes " + std::to_string(effect.numInputs) + " input channel" +
                        (effect.numInputs == 1 ? "" : "s") + " but IN has " + std::to_string(channels) +
                        ": " + path);
    if (effect.numOutputs < 1)
        throw FileError("the plug-in has no output channels: " + path);
    if ((effect.flags & effFlagsCanReplacing) == 0)
        throw FileError("the plug-in cannot process in 32-bit float (no processReplacing): " + path);
}

void printLines(const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
        std::cout << line << '\n';
    std::cout.flush();
}

int listParameters(const Options& options)
{
    std::optional<InputFile> in;
    if (!options.input.empty())
        in.emplace(options.input);
    const double rate = in ? in->sampleRate() : listingSampleRate;
    const std::string path =
        options.pluginPath.empty() ? findDefaultPlugin(in ? in->channels() : 2) : options.pluginPath;

    auto plugin = loadPlugin(path, rate, options.blockSize);
    plugin->open(rate, options.blockSize);
    printLines(applyParameters(*plugin, options.parameters));
    std::cout << plugin->getString(effGetEffectName) << " (" << path << "), " << plugin->effect().numParams
              << " parameters:\n";
    printLines(parameterListing(*plugin));
    return 0;
}

int render(const Options& options)
{
    InputFile in(options.input);

    if (const auto problem = outputProblem(options.output, options.input); !problem.empty())
        throw FileError(problem);
    if (!options.plotPath.empty())
    {
        if (const auto problem = outputProblem(options.plotPath, options.input); !problem.empty())
            throw FileError("--plot: " + problem);
        std::error_code error;
        if (std::filesystem::weakly_canonical(options.plotPath, error) ==
            std::filesystem::weakly_canonical(options.output, error))
            throw UsageError("--plot names the same file as OUT");
    }

    const std::string path =
        options.pluginPath.empty() ? findDefaultPlugin(in.channels()) : options.pluginPath;
    auto plugin = loadPlugin(path, in.sampleRate(), options.blockSize);
    checkChannels(*plugin, in.channels(), path);
    const int outputChannels = plugin->effect().numOutputs;
    const int format =
        chooseOutputFormat(in.format(), options.format, options.output, in.sampleRate(), outputChannels);

    plugin->open(in.sampleRate(), options.blockSize);
    const auto settings = applyParameters(*plugin, options.parameters);
    std::cout << "Plug-in: " << plugin->getString(effGetEffectName) << " (" << path << ")\n";
    printLines(settings);

    Metering metering(in.sampleRate(), in.channels(), outputChannels);
    RenderResult result;
    {
        OutputFile out(options.output, format, in.sampleRate(), outputChannels);
        out.copyTextsFrom(in);
        ProgressBar progress(in.frames(), in.sampleRate(), ProgressBar::stderrIsTerminal());
        result = renderStream(in, out, *plugin, options.blockSize, metering, progress);
        out.commit();
    }
    plugin.reset();

    std::cout << summaryLine({options.input, options.output, in.sampleRate(), result.elapsedSeconds},
                             metering)
              << std::endl;

    if (!options.plotPath.empty())
    {
        std::string subtitle;
        for (const auto& setting : settings)
            subtitle += (subtitle.empty() ? "" : ", ") + setting;
        writePlot(options.plotPath, metering.history(), in.sampleRate(),
                  std::filesystem::path(options.input).filename().string() + " -> " +
                      std::filesystem::path(options.output).filename().string(),
                  subtitle);
        std::cout << "Plot: " << options.plotPath << std::endl;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        const Options options = parseOptions(argc, argv);
        if (options.help)
        {
            std::cout << helpText();
            return 0;
        }
        return options.listParams ? listParameters(options) : render(options);
    }
    catch (const UsageError& error)
    {
        std::cerr << "dovrik-render: " << error.what() << std::endl;
        return 2;
    }
    catch (const std::exception& error)
    {
        std::cerr << "dovrik-render: " << error.what() << std::endl;
        return 1;
    }
}
