#include "RenderJob.h"

#include "AudioFile.h"
#include "Levels.h"
#include "Loudness.h"
#include "Mappings.h"
#include "Plot.h"
#include "PluginHost.h"
#include "PluginLocator.h"
#include "PluginParameters.h"
#include "PluginProbe.h"
#include "Progress.h"
#include "RenderEngine.h"
#include "Renderer.h"
#include "Resampler.h"
#include "SignalCleanup.h"
#include "Summary.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

namespace dovrik::render
{
using vst2host::LoadedPlugin;

namespace
{
// When --list-params has no IN to take the rate from.
constexpr double listingSampleRate = 48000.0;
// A plug-in reporting more latency than this is taken to be wrong rather than held in memory.
constexpr int maxLatencySeconds = 10;

std::string inQuotes(const std::string& path)
{
    return path == standardStream ? "standard output" : "'" + path + "'";
}

std::unique_ptr<LoadedPlugin> loadPlugin(const std::string& path, double sampleRate, int blockSize,
                                         int timeoutSeconds)
{
    // A library that crashes or hangs does it in the probe's child process, not here.
    if (const auto problem = probePlugin(path, sampleRate, blockSize, timeoutSeconds))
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

std::string pluginPathFor(const Options& options, int channels)
{
    if (!options.pluginPath.empty())
        return resolvePluginOption(options.pluginPath);
    // A channel map says how many inputs the plug-in is to have.
    const auto mapped = static_cast<int>(options.channelMap.size());
    if (!options.channelMap.empty() && mapped != 1 && mapped != 2)
        throw UsageError(
            "--channels names " + plural(mapped, "plug-in input") +
            "; Dovrik Compressor takes 1 (Mono) or 2 (Stereo); use --plugin for another plug-in");
    return findDefaultPlugin(options.channelMap.empty() ? channels : mapped);
}

// What the renderer needs of a plug-in it hosts.
void checkPlugin(LoadedPlugin& plugin, const std::string& path)
{
    const AEffect& effect = plugin.effect();
    if (effect.numOutputs < 1)
        throw FileError("the plug-in has no output channels: " + path);
    if ((effect.flags & effFlagsCanReplacing) == 0)
        throw FileError("the plug-in cannot process in 32-bit float (no processReplacing): " + path);
    if (effect.numInputs < 0 || effect.numInputs > 1024 || effect.numOutputs > 1024)
        throw FileError("the plug-in reports " + std::to_string(effect.numInputs) + " inputs and " +
                        std::to_string(effect.numOutputs) + " outputs: " + path);
}

// Which IN channel feeds each of the numInputs plug-in inputs.
std::vector<int> channelMapFor(const Options& options, int numInputs, int fileChannels,
                               const std::string& path)
{
    if (options.channelMap.empty())
    {
        if (numInputs != fileChannels)
            throw FileError("the plug-in takes " + plural(numInputs, "input channel") + " but IN has " +
                            std::to_string(fileChannels) +
                            " (map them with --channels, for example --channels " +
                            (numInputs > fileChannels ? "1,2,0" : "1,2") + "): " + path);
        std::vector<int> identity;
        for (int c = 0; c < fileChannels; ++c)
            identity.push_back(c);
        return identity;
    }
    if (static_cast<int>(options.channelMap.size()) != numInputs)
        throw UsageError("--channels names " + std::to_string(options.channelMap.size()) +
                         " inputs but the plug-in takes " + std::to_string(numInputs));
    for (const int channel : options.channelMap)
        if (channel >= fileChannels)
            throw UsageError("--channels: IN has no channel " + std::to_string(channel + 1) + " (it has " +
                             std::to_string(fileChannels) + ")");
    return options.channelMap;
}

std::string framesAndSeconds(std::int64_t frames, int rate)
{
    return std::to_string(frames) + " frames (" + formatOneDecimal(static_cast<double>(frames) / rate) +
           " s)";
}

// The deliverable a render with a key runs: by IN's channel count, or by how many inputs --channels
// names.
const Identity& keyedIdentityFor(const Options& options, int fileChannels)
{
    const auto mapped = static_cast<int>(options.channelMap.size());
    if (!options.channelMap.empty() && mapped != 1 && mapped != 2)
        throw UsageError("--channels names " + plural(mapped, "plug-in input") +
                         "; Dovrik Compressor takes 1 (Mono) or 2 (Stereo)");
    return defaultIdentityFor(options.channelMap.empty() ? fileChannels : mapped);
}

// A key the build can hear: IN's rate, and its channel count or one channel.
void checkKey(const InputFile& key, const InputFile& in, const Identity& identity)
{
    if (key.sampleRate() != in.sampleRate())
        throw UsageError("--key " + key.displayName() + " is at " + std::to_string(key.sampleRate()) +
                         " Hz and IN at " + std::to_string(in.sampleRate()) +
                         " Hz: the key must have IN's sample rate");
    if (key.channels() != 1 && key.channels() != identity.numChannels)
        throw UsageError("--key " + key.displayName() + " has " + plural(key.channels(), "channel") + "; " +
                         identity.name +
                         (identity.numChannels == 2 ? " takes a key of 2 channels, or of 1 that feeds both"
                                                    : " takes a key of 1 channel"));
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}
} // namespace

std::string plural(int count, const char* word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

void Console::line(const std::string& text) const
{
    if (verbosity != Verbosity::quiet && !json)
        std::cout << text << '\n';
}

void Console::detail(const std::string& text) const
{
    if (verbosity == Verbosity::verbose && !json)
        std::cout << text << '\n';
}

void Console::warn(const std::string& text) const
{
    if (verbosity != Verbosity::quiet)
        std::cerr << "dovrik-render: warning: " << text << std::endl;
}

void Console::note(const std::string& text) const
{
    if (verbosity != Verbosity::quiet)
        std::cerr << "dovrik-render: note: " << text << std::endl;
}

void Console::summary(const std::string& line, const std::string& jsonObject) const
{
    if (json)
        std::cout << jsonObject << std::endl;
    else if (verbosity != Verbosity::quiet)
        std::cout << line << std::endl;
}

int listParameters(const Options& options)
{
    std::optional<InputFile> in;
    if (!options.input.empty())
        in.emplace(options.input);
    const double rate = in ? in->sampleRate() : listingSampleRate;
    const std::string path = pluginPathFor(options, in ? in->channels() : 2);

    auto plugin = loadPlugin(path, rate, options.blockSize, options.loadTimeoutSeconds);
    plugin->open(rate, options.blockSize);
    for (const auto& line : applyParameters(*plugin, options.parameters))
        std::cout << line << '\n';
    std::cout << plugin->getString(effGetEffectName) << " (" << path << "), " << plugin->effect().numParams
              << " parameters:\n";
    for (const auto& line : parameterListing(*plugin))
        std::cout << line << '\n';
    std::cout.flush();
    return 0;
}

void renderFile(const Options& options, const std::string& inPath, const std::string& outPath,
                const Console& console, bool showProgress)
{
    InputFile in(inPath);
    std::optional<InputFile> key;
    if (!options.keyPath.empty())
        key.emplace(options.keyPath);

    if (const auto problem = outputProblem(outPath, inPath, options.force); !problem.empty())
        throw FileError(problem);
    if (key && outPath != standardStream && sameFile(outPath, options.keyPath))
        throw FileError("OUT " + inQuotes(outPath) + " is the same file as the key");
    if (!options.plotPath.empty())
    {
        if (const auto problem = outputProblem(options.plotPath, inPath, options.force); !problem.empty())
            throw FileError("--plot: " + problem);
        std::error_code error;
        if (std::filesystem::weakly_canonical(options.plotPath, error) ==
            std::filesystem::weakly_canonical(outPath, error))
            throw UsageError("--plot names the same file as OUT");
    }

    std::string path;
    std::unique_ptr<LoadedPlugin> plugin;
    std::unique_ptr<RenderEngine> engine;
    const Identity* keyedIdentity = nullptr;
    RenderSetup setup;
    setup.blockSize = options.blockSize;
    if (key)
    {
        keyedIdentity = &keyedIdentityFor(options, in.channels());
        checkKey(*key, in, *keyedIdentity);
        setup.channelMap =
            channelMapFor(options, keyedIdentity->numChannels, in.channels(), keyedIdentity->name);
        setup.key = &*key;
    }
    else
    {
        path = pluginPathFor(options, in.channels());
        plugin = loadPlugin(path, in.sampleRate(), options.blockSize, options.loadTimeoutSeconds);
        checkPlugin(*plugin, path);
        setup.channelMap = channelMapFor(options, plugin->effect().numInputs, in.channels(), path);
    }
    const int outputChannels = key ? keyedIdentity->numChannels : plugin->effect().numOutputs;
    const int outputRate = options.rate > 0 ? options.rate : in.sampleRate();
    int format = chooseOutputFormat(in.format(), options.format, outPath, outputRate, outputChannels,
                                    options.sampleFormat);
    // An AIFF-C IN gives an AIFF-C OUT. libsndfile writes integer PCM of 16 bits and more as AIFF-C
    // only little-endian ('sowt'), as macOS does; big-endian it writes plain AIFF.
    if (in.isAiffC() && majorOf(format) == SF_FORMAT_AIFF && (format & SF_FORMAT_ENDMASK) == 0 &&
        isIntegerPcm(format) && subtypeOf(format) != SF_FORMAT_PCM_S8 &&
        formatWritable(format | SF_ENDIAN_LITTLE, outputRate, outputChannels))
        format |= SF_ENDIAN_LITTLE;
    if (options.quality >= 0.0 && !isLossy(format))
        throw UsageError("--quality sets the lossy encodings (ogg, opus, mp3); OUT is " +
                         describeFormat(format));

    std::vector<std::string> settings;
    std::string pluginName;
    int reportedLatency = 0;
    if (key)
    {
        auto core = std::make_unique<CoreEngine>(*keyedIdentity, in.sampleRate(), options.blockSize);
        settings = core->applyParameters(options.parameters);
        engine = std::move(core);
        pluginName = keyedIdentity->name;
        console.line("Plug-in: " + pluginName + " (built in, with its key input)");
        console.line("Key: " + key->displayName() + ", " + plural(key->channels(), "channel") +
                     (key->channels() < keyedIdentity->numChannels ? " (feeds both)" : ""));
    }
    else
    {
        plugin->open(in.sampleRate(), options.blockSize);
        settings = applyParameters(*plugin, options.parameters);
        pluginName = plugin->getString(effGetEffectName);
        console.line("Plug-in: " + pluginName + " (" + path + ")");
        reportedLatency = plugin->effect().initialDelay;
        engine = std::make_unique<PluginEngine>(*plugin);
    }
    for (const auto& setting : settings)
        console.line(setting);

    if (options.latencyCompensation && reportedLatency > 0)
    {
        if (reportedLatency > maxLatencySeconds * in.sampleRate())
            throw FileError("the plug-in reports a latency of " + std::to_string(reportedLatency) +
                            " samples, more than " + std::to_string(maxLatencySeconds) +
                            " s; render with --no-latency-compensation: " + path);
        setup.latencyFrames = reportedLatency;
    }
    // Whole host blocks: the plug-in sees the same block pattern as in the file.
    setup.prerollFrames =
        options.preroll ? (prerollFrames + options.blockSize - 1) / options.blockSize * options.blockSize : 0;
    setup.ditherStep = options.dither ? ditherStep(format) : 0.0;
    setup.integerOutput = isIntegerPcm(format);
    std::optional<Resampler> resampler;
    if (outputRate != in.sampleRate())
    {
        resampler.emplace(in.sampleRate(), outputRate, outputChannels,
                          setup.ditherStep == 0.0 && subtypeOf(format) != SF_FORMAT_PCM_16);
        setup.resampler = &*resampler;
    }
    // What OUT's size is planned by: IN's frames at OUT's rate. An MP3's count can be an estimate.
    std::int64_t expectedFrames = 0;
    if (in.frames() > 0 && in.frames() != SF_COUNT_MAX && majorOf(in.format()) != SF_FORMAT_MPEG)
        expectedFrames = static_cast<std::int64_t>(
            std::ceil(static_cast<double>(in.frames()) * outputRate / in.sampleRate()));

    console.detail("Input: " + (inPath == standardStream ? std::string("standard input") : inQuotes(inPath)) +
                   ", " + describeFormat(in.format()) + ", " + plural(in.channels(), "channel") + ", " +
                   std::to_string(in.sampleRate()) + " Hz" +
                   (in.frames() > 0 && in.frames() != SF_COUNT_MAX
                        ? ", " + framesAndSeconds(in.frames(), in.sampleRate())
                        : ""));
    console.detail("Output: " + inQuotes(outPath) + ", " + describeFormat(format) + ", " +
                   plural(outputChannels, "channel") + ", " + std::to_string(outputRate) + " Hz" +
                   (resampler ? " (resampled after the plug-in)" : "") +
                   (setup.ditherStep > 0.0 ? ", TPDF dither" : ""));
    console.detail(
        "Block: " + std::to_string(setup.blockSize) + " frames; pre-roll: " +
        (setup.prerollFrames > 0 ? std::to_string(setup.prerollFrames) + " frames of silence" : "off") +
        "; latency: " + std::to_string(reportedLatency) + " frames" +
        (reportedLatency > 0 ? (setup.latencyFrames > 0 ? " (compensated)" : " (not compensated)") : ""));

    Metering metering(in.sampleRate(), in.channels(), outputChannels);
    std::unique_ptr<LoudnessMeter> inputLoudness;
    std::unique_ptr<LoudnessMeter> outputLoudness;
    try
    {
        inputLoudness = std::make_unique<LoudnessMeter>(in.channels(), in.sampleRate(), options.truePeak);
        outputLoudness = std::make_unique<LoudnessMeter>(outputChannels, in.sampleRate(), options.truePeak);
    }
    catch (const std::exception& error)
    {
        console.warn(std::string(error.what()) + "; the summary shows no loudness");
        inputLoudness.reset();
        outputLoudness.reset();
    }

    RenderResult result;
    bool streamed = false;
    int writtenFormat = format;
    {
        // Named before the file is made, so that an interrupt from the moment it exists names it.
        SignalCleanup::setInterruptMessage("dovrik-render: interrupted, " + inQuotes(outPath) +
                                           " not written");
        OutputFile out(outPath, format, outputRate, outputChannels, options.quality, expectedFrames);
        for (const auto& leftover : out.leftoversRemoved())
            console.warn("removed " + leftover + ", left by a render of " + inQuotes(outPath) +
                         " that did not finish");
        streamed = out.streams();
        if (streamed)
            SignalCleanup::setInterruptMessage("dovrik-render: interrupted, " + inQuotes(outPath) +
                                               " incomplete");
        out.copyTextsFrom(in);
        ProgressBar progress(in.frames(), in.sampleRate(), showProgress);
        result = renderStream(in, out, *engine, setup, metering, inputLoudness.get(), outputLoudness.get(),
                              progress);
        out.commit();
        writtenFormat = out.writtenFormat();
        SignalCleanup::setInterruptMessage("dovrik-render: interrupted");
    }
    engine.reset();
    plugin.reset();

    RenderFacts facts;
    facts.inputName = inPath;
    facts.outputName = outPath;
    facts.sampleRate = in.sampleRate();
    facts.outputRate = outputRate;
    facts.nonfiniteSamples = result.nonfiniteSamples;
    facts.firstNonfiniteFrame = result.firstNonfiniteFrame;
    facts.elapsedSeconds = result.elapsedSeconds;
    if (inputLoudness)
    {
        facts.inputLoudness = inputLoudness->figures();
        facts.outputLoudness = outputLoudness->figures();
    }
    facts.announcedFrames = in.announcedFrames();
    facts.clippedSamples = result.clippedSamples;
    facts.floatOutput = !setup.integerOutput;

    if (facts.announcedFrames > in.framesRead())
        console.warn(in.displayName() + " ends early: its header announces " +
                     framesAndSeconds(facts.announcedFrames, in.sampleRate()) + ", read " +
                     framesAndSeconds(in.framesRead(), in.sampleRate()) + "; OUT holds what was read");
    if (majorOf(writtenFormat) == SF_FORMAT_RF64 && majorOf(format) != SF_FORMAT_RF64)
        console.line(inQuotes(outPath) +
                     " holds more than the 4 GiB a WAV file's header can declare: written "
                     "as RF64, the WAV of 64-bit sizes");
    if (key && result.keyPaddedFrames > 0)
        console.note("the key " + key->displayName() + " ends after " +
                     framesAndSeconds(result.keyFramesUsed, in.sampleRate()) + ", IN after " +
                     framesAndSeconds(result.frames, in.sampleRate()) +
                     ": padded with silence to IN's length");
    if (key && result.keyLonger)
        console.note("the key " + key->displayName() + " is longer than IN" +
                     (key->frames() > result.keyFramesUsed && key->frames() != SF_COUNT_MAX
                          ? " (" + framesAndSeconds(key->frames(), in.sampleRate()) + ")"
                          : std::string()) +
                     ": cut at IN's end, after " + framesAndSeconds(result.keyFramesUsed, in.sampleRate()));
    if (result.keyNonfiniteSamples > 0)
        console.warn("the key " + key->displayName() + " holds " +
                     std::to_string(result.keyNonfiniteSamples) +
                     " samples that are NaN or infinite; the detector hears the frames that hold them as "
                     "silence");
    if (result.nonfiniteSamples > 0)
        console.warn(in.displayName() + " holds " + std::to_string(result.nonfiniteSamples) +
                     " samples that are NaN or infinite, the first at frame " +
                     std::to_string(result.firstNonfiniteFrame) + " (" +
                     formatOneDecimal(static_cast<double>(result.firstNonfiniteFrame) / in.sampleRate()) +
                     " s); the plug-in got them as they are");
    if (result.clippedSamples > 0)
        console.warn("clipped " + std::to_string(result.clippedSamples) + " samples, peak " +
                     decibelFigure(metering.output().peakDb()) + " dBFS");
    else if (metering.outputOvers() > 0 && facts.floatOutput)
        console.warn(std::to_string(metering.outputOvers()) + " samples over 0 dBFS, peak " +
                     decibelFigure(metering.output().peakDb()) + " dBFS, kept as they are (float output)");

    RenderContext context;
    context.pluginName = pluginName;
    context.pluginPath = path;
    context.settings = settings;
    context.inputFormat = describeFormat(in.format());
    context.outputFormat = describeFormat(writtenFormat);
    context.blockSize = setup.blockSize;
    context.prerollFrames = result.prerollFrames;
    context.latencyFrames = setup.latencyFrames;
    context.dithered = setup.ditherStep > 0.0;
    context.plotPath = options.plotPath;
    if (key)
    {
        KeyFacts keyFacts;
        keyFacts.path = options.keyPath;
        keyFacts.channels = key->channels();
        keyFacts.frames =
            result.keyLonger
                ? (key->frames() > result.keyFramesUsed && key->frames() != SF_COUNT_MAX ? key->frames() : -1)
                : result.keyFramesUsed;
        keyFacts.framesUsed = result.keyFramesUsed;
        keyFacts.paddedFrames = result.keyPaddedFrames;
        keyFacts.cut = result.keyLonger;
        context.key = keyFacts;
    }
    console.summary(summaryLine(facts, metering), summaryJson(facts, metering, context));

    if (!options.plotPath.empty())
    {
        std::string subtitle;
        for (const auto& setting : settings)
            subtitle += (subtitle.empty() ? "" : ", ") + setting;
        writePlot(options.plotPath, metering.history(), in.sampleRate(),
                  std::filesystem::path(inPath).filename().string() + " -> " +
                      std::filesystem::path(outPath).filename().string(),
                  subtitle);
        console.line("Plot: " + options.plotPath);
    }
    std::cout.flush();
}

int exitStatusOf(const std::exception_ptr& failure)
{
    try
    {
        std::rethrow_exception(failure);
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
} // namespace dovrik::render
