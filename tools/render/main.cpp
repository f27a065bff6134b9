// dovrik-render: renders audio files through a VST 2.4 plug-in (Dovrik Compressor by default), as a
// host would, and prints what the plug-in shows for the settings and a summary of each file.
#include "AudioFile.h"
#include "Batch.h"
#include "Options.h"
#include "Progress.h"
#include "RenderJob.h"
#include "SignalCleanup.h"

#include <ebur128.h>
#include <sndfile.h>

#include <iostream>
#include <string>

using namespace dovrik::render;

namespace
{
// libebur128 hands its version back as three numbers through pointers, while libsndfile gives a
// ready string that already names the library.
std::string versionText()
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    ebur128_get_version(&major, &minor, &patch);
    return std::string("dovrik-render ") + DOVRIK_VERSION + " (" + sf_version_string() + ", libebur128 " +
           std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + ")\n";
}
} // namespace

int main(int argc, char** argv)
{
    // Comes before the options are parsed, so that the handlers are in place before any file is
    // opened or child started.
    SignalCleanup::install();
    try
    {
        const Options options = parseOptions(argc, argv);
        // The first request that applies wins: help, version, presets, parameters, then a batch.
        // Each returns, so a single render is reached only when none of them was asked for.
        if (options.help)
        {
            std::cout << helpText();
            return 0;
        }
        if (options.version)
        {
            std::cout << versionText();
            return 0;
        }
        if (options.listPresets)
        {
            std::cout << presetListing();
            return 0;
        }
        if (options.listParams)
            return listParameters(options);
        if (!options.outputDir.empty())
            return runBatch(options);
        // Standard output carries the audio here, so this has to precede the Console and the
        // render.
        if (options.output == standardStream)
            reserveStandardOutputForAudio();
        const bool progress = ProgressBar::stderrIsTerminal() && options.verbosity != Verbosity::quiet;
        renderFile(options, options.input, options.output, Console(options), progress);
        return 0;
    }
    catch (...)
    {
        // Errors from parsing and from rendering both end here and become the exit status instead
        // of terminating the program.
        return exitStatusOf(std::current_exception());
    }
}
