// dovrik-render as a host for other plug-ins and for many files: a plug-in's latency taken out of
// the output, file channels mapped to the plug-in's inputs, a plug-in that hangs while loading cut
// off, the default search folders, and batches that go on past a bad file.
#include "RenderProcess.h"
#include "TestAudio.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using render_test::expectContains;
using render_test::readAudio;
using render_test::runRender;
using render_test::RunSettings;
using render_test::ScratchFolder;
using render_test::writeAudio;

namespace
{
// The delay fixture's latency (tests/fixtures/FixturePlugin.cpp).
constexpr std::size_t fixtureDelay = 300;

std::vector<float> channelOf(const render_test::Audio& audio, int channel)
{
    std::vector<float> run;
    for (std::size_t i = 0; i < audio.frames(); ++i)
        run.push_back(
            audio.samples[i * static_cast<std::size_t>(audio.channels) + static_cast<std::size_t>(channel)]);
    return run;
}
} // namespace

TEST(RenderWithALatentPlugIn, shiftsTheOutputBackByTheReportedDelayAndLosesNothing)
{
    const ScratchFolder folder;
    const auto signal = render_test::testSignal(5000, 2, 44100);
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, signal);
    // Blocks shorter and longer than the delay, with and without the pre-roll.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--block", "128"},
                                                  {"--block", "1000", "--no-preroll"},
                                                  {"--block", "4096"}})
    {
        SCOPED_TRACE(extra[1]);
        auto arguments = extra;
        arguments.insert(arguments.end(),
                         {"--plugin", DOVRIK_FIXTURE_DELAY, folder.path("in.wav"), folder.path("out.wav")});
        const auto run = runRender(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readAudio(folder.path("out.wav")).samples, signal);
    }

    const auto uncompensated = runRender({"--no-latency-compensation", "--plugin", DOVRIK_FIXTURE_DELAY,
                                          folder.path("in.wav"), folder.path("late.wav")});
    ASSERT_EQ(uncompensated.exitStatus, 0) << uncompensated.err;
    const auto late = readAudio(folder.path("late.wav"));
    ASSERT_EQ(late.samples.size(), signal.size());
    const std::vector<float> silence(2 * fixtureDelay, 0.0f);
    EXPECT_EQ(std::vector<float>(late.samples.begin(), late.samples.begin() + 2 * fixtureDelay), silence);
    EXPECT_EQ(std::vector<float>(late.samples.begin() + 2 * fixtureDelay, late.samples.end()),
              std::vector<float>(signal.begin(), signal.end() - 2 * fixtureDelay));
}

TEST(RenderWithChannelMapping, feedsEachPlugInInputFromTheChannelOrSilenceItNames)
{
    const ScratchFolder folder;
    const auto stereo = render_test::testSignal(3000, 2, 44100);
    writeAudio(folder.path("stereo.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, stereo);
    const auto quad = render_test::testSignal(3000, 4, 44100, 7);
    writeAudio(folder.path("quad.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 4, quad);
    const auto left = channelOf(readAudio(folder.path("stereo.wav")), 0);
    const auto right = channelOf(readAudio(folder.path("stereo.wav")), 1);

    // The side-chain fixture: out0 = in0 + in2, out1 = in1 - in2.
    const auto unmapped =
        runRender({"--plugin", DOVRIK_FIXTURE_SIDECHAIN, folder.path("stereo.wav"), folder.path("x.wav")});
    EXPECT_EQ(unmapped.exitStatus, 1);
    expectContains(unmapped.err, "takes 3 input channels but IN has 2 (map them with --channels");

    const auto silentSide = runRender({"--plugin", DOVRIK_FIXTURE_SIDECHAIN, "--channels", "1,2,0",
                                       folder.path("stereo.wav"), folder.path("a.wav")});
    ASSERT_EQ(silentSide.exitStatus, 0) << silentSide.err;
    EXPECT_EQ(readAudio(folder.path("a.wav")).samples, stereo);

    const auto leftSide = runRender({"--plugin", DOVRIK_FIXTURE_SIDECHAIN, "--channels", "1,2,1",
                                     folder.path("stereo.wav"), folder.path("b.wav")});
    ASSERT_EQ(leftSide.exitStatus, 0) << leftSide.err;
    const auto mixed = readAudio(folder.path("b.wav"));
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(mixed.samples[2 * i], left[i] + left[i]) << i;
        ASSERT_EQ(mixed.samples[2 * i + 1], right[i] - left[i]) << i;
    }

    // Four channels into a stereo plug-in: the last two, swapped, at the gain fixture's unity.
    const auto picked = runRender({"--plugin", DOVRIK_FIXTURE_GAIN, "--channels", "4,3",
                                   folder.path("quad.wav"), folder.path("c.wav")});
    ASSERT_EQ(picked.exitStatus, 0) << picked.err;
    const auto quadIn = readAudio(folder.path("quad.wav"));
    const auto two = readAudio(folder.path("c.wav"));
    EXPECT_EQ(channelOf(two, 0), channelOf(quadIn, 3));
    EXPECT_EQ(channelOf(two, 1), channelOf(quadIn, 2));

    struct Refused
    {
        std::string channels;
        std::string reason;
    };
    for (const auto& c : {Refused{"1,2", "--channels names 2 inputs but the plug-in takes 3"},
                          Refused{"1,2,3", "--channels: IN has no channel 3 (it has 2)"},
                          Refused{"1,x,0", "--channels 1,x,0: write one IN channel per plug-in input"}})
    {
        SCOPED_TRACE(c.channels);
        const auto run = runRender({"--plugin", DOVRIK_FIXTURE_SIDECHAIN, "--channels", c.channels,
                                    folder.path("stereo.wav"), folder.path("y.wav")});
        EXPECT_EQ(run.exitStatus, 2);
        expectContains(run.err, c.reason);
    }
}

TEST(RenderWithAPlugInThatHangsWhileLoading, givesUpAfterTheLoadTimeoutWithOneLine)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2,
               render_test::testSignal(800, 2, 8000));
    const auto start = std::chrono::steady_clock::now();
    const auto run = runRender({"--load-timeout", "1", "--plugin", DOVRIK_FIXTURE_HANG_ON_LOAD,
                                folder.path("in.wav"), folder.path("out.wav")});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitStatus, 1);
    ASSERT_EQ(run.errLines().size(), 1u) << run.err;
    expectContains(run.err, "plug-in did not finish loading within 1 s (see --load-timeout): ");
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.wav"});
}

TEST(RenderPlugInSearch, looksInVstPathThenLxvstPathThenTheUsualFoldersAndNotInABuildTreeOnceInstalled)
{
    const ScratchFolder folder;
    // An installed copy of the renderer: outside its build tree, the built plug-ins are not its own.
    std::filesystem::create_directories(folder.path("bin"));
    std::filesystem::copy_file(render_test::renderBinary(), folder.path("bin/dovrik-render"));
    RunSettings installed;
    installed.binary = folder.path("bin/dovrik-render");
    installed.environment = {"HOME=" + folder.path("home"),
                             "VST_PATH=" + folder.path("a") + ":" + folder.path("b"),
                             "LXVST_PATH=" + folder.path("c")};

    const auto missing = runRender({"--list-params"}, installed);
    EXPECT_EQ(missing.exitStatus, 1);
    ASSERT_EQ(missing.errLines().size(), 1u) << missing.err;
    expectContains(
        missing.err,
        "Dovrik Compressor Stereo not found (searched " + folder.path("a/DovrikCompressorStereo.so") + ", " +
            folder.path("b/DovrikCompressorStereo.so") + ", " + folder.path("c/DovrikCompressorStereo.so") +
            ", " + folder.path("home/.vst/DovrikCompressorStereo.so") + ", " +
            folder.path("home/.lxvst/DovrikCompressorStereo.so") +
            ", /usr/local/lib/vst/DovrikCompressorStereo.so, /usr/lib/vst/DovrikCompressorStereo.so)");

    // A stand-in under the deliverable's name, in the second VST_PATH folder and in ~/.lxvst: the
    // earlier folder wins.
    for (const char* where : {"b", "home/.lxvst"})
    {
        std::filesystem::create_directories(folder.path(where));
        std::filesystem::copy_file(DOVRIK_FIXTURE_GAIN,
                                   folder.path(std::string(where) + "/DovrikCompressorStereo.so"));
    }
    const auto found = runRender({"--list-params"}, installed);
    ASSERT_EQ(found.exitStatus, 0) << found.err;
    expectContains(found.out, "Fixture Gain (" + folder.path("b/DovrikCompressorStereo.so") + ")");

    // --plugin by name alone is searched the same way.
    const auto byName = runRender({"--list-params", "--plugin", "DovrikCompressorStereo"}, installed);
    ASSERT_EQ(byName.exitStatus, 0) << byName.err;
    expectContains(byName.out, "(" + folder.path("b/DovrikCompressorStereo.so") + ")");
}

TEST(RenderABatch, writesEachFileIntoTheFolderAndGoesOnPastABadOne)
{
    const ScratchFolder folder;
    for (const char* name : {"one.wav", "two.flac"})
        writeAudio(folder.path(name),
                   std::string(name).ends_with(".wav") ? SF_FORMAT_WAV | SF_FORMAT_FLOAT
                                                       : SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                   44100, 2, render_test::testSignal(8000, 2, 44100));
    std::ofstream(folder.path("bad.wav")) << "not audio";

    const auto run = runRender({"-j", "2", "--threshold", "-30", "--output-dir", folder.path("done"),
                                folder.path("one.wav"), folder.path("bad.wav"), folder.path("two.flac")},
                               {}, true);
    EXPECT_EQ(run.exitStatus, 1) << "one file failed";
    expectContains(run.err, "dovrik-render: '" + folder.path("bad.wav") + "' is not in an audio format");
    expectContains(run.err,
                   "] " + folder.path("bad.wav") + " -> " + folder.path("done/bad.wav") + ": failed");
    expectContains(run.err, "] " + folder.path("one.wav") + " -> " + folder.path("done/one.wav") + ": done");
    expectContains(run.err, "[3/3] ");
    // On a terminal a line per file, then the totals: each file's plug-in, settings and summary
    // are left to --verbose and --json.
    ASSERT_EQ(run.outLines().size(), 1u) << run.out;
    EXPECT_EQ(run.outLines().back().rfind("Batch: 3 files, 2 rendered, 1 failed, in ", 0), 0u) << run.out;
    EXPECT_EQ(readAudio(folder.path("done/one.wav")).format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(readAudio(folder.path("done/two.flac")).frames(), 8000u);
    EXPECT_FALSE(std::filesystem::exists(folder.path("done/bad.wav")));

    // --format names the extension; --json gives one object for the batch.
    const auto json = runRender({"--json", "--format", "flac", "--output-dir", folder.path("flac"),
                                 folder.path("one.wav"), folder.path("bad.wav")});
    EXPECT_EQ(json.exitStatus, 1);
    ASSERT_EQ(json.outLines().size(), 1u) << json.out;
    expectContains(json.out, "{\"files\":[{\"input\":\"" + folder.path("one.wav") + "\",\"output\":\"" +
                                 folder.path("flac/one.flac") + "\"");
    expectContains(json.out, "{\"input\":\"" + folder.path("bad.wav") + "\",\"output\":\"" +
                                 folder.path("flac/bad.flac") + "\",\"error\":\"'" + folder.path("bad.wav") +
                                 "' is not in an audio format");
    expectContains(json.out, "],\"rendered\":1,\"failed\":1,");

    const auto clash =
        runRender({"--output-dir", folder.path("x"), folder.path("one.wav"), folder.path("one.wav")});
    EXPECT_EQ(clash.exitStatus, 2);
    expectContains(clash.err, "would both be written to " + folder.path("x/one.wav"));
}
