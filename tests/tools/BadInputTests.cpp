// Every way a render can be asked for and not be possible ends in one line on stderr and a non-zero
// exit, and leaves OUT as it was: no partial file, no temporary file beside it.
#include "RenderProcess.h"
#include "TestAudio.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using render_test::runRender;
using render_test::ScratchFolder;

namespace
{
const std::string previousContent = "OUT as it was before the render\n";

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void writeSignal(const std::string& path, int channels)
{
    render_test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, channels,
                            render_test::testSignal(4410, channels, 44100));
}

struct BadInput
{
    const char* what;
    // Makes the files it needs in the folder and returns the arguments. OUT is folder/out.wav unless
    // the case says otherwise.
    std::function<std::vector<std::string>(const ScratchFolder&)> arguments;
    int exitStatus;
    std::string reasonContains;
};

std::vector<std::string> stereoInAnd(const ScratchFolder& folder, std::vector<std::string> options)
{
    writeSignal(folder.path("in.wav"), 2);
    options.push_back(folder.path("in.wav"));
    options.push_back(folder.path("out.wav"));
    return options;
}

const BadInput badInputs[] = {
    {"a missing IN",
     [](const ScratchFolder& f) {
         return std::vector<std::string>{f.path("absent.wav"), f.path("out.wav")};
     },
     1, "no such file"},
    {"an IN that is a folder",
     [](const ScratchFolder& f)
     {
         std::filesystem::create_directory(f.path("folder.wav"));
         return std::vector<std::string>{f.path("folder.wav"), f.path("out.wav")};
     },
     1, "it is a folder"},
    {"an IN in no audio format",
     [](const ScratchFolder& f)
     {
         writeText(f.path("text.wav"), "RIFF? no, just text pretending to be a wave file\n");
         return std::vector<std::string>{f.path("text.wav"), f.path("out.wav")};
     },
     1, "is not in an audio format dovrik-render can read"},
    {"three channels for the default plug-in",
     [](const ScratchFolder& f)
     {
         writeSignal(f.path("three.wav"), 3);
         return std::vector<std::string>{f.path("three.wav"), f.path("out.wav")};
     },
     1, "IN has 3 channels; Dovrik Compressor takes 1 (Mono) or 2 (Stereo)"},
    {"a channel map of three inputs for the default plug-in",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--channels", "1,2,0"});
     },
     2, "--channels names 3 plug-in inputs; Dovrik Compressor takes 1 (Mono) or 2 (Stereo)"},
    {"a read-only OUT",
     [](const ScratchFolder& f)
     {
         std::filesystem::permissions(f.path("out.wav"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
         return stereoInAnd(f, {});
     },
     1, "out.wav' is read-only; --force replaces it"},
    {"a mono IN for the stereo plug-in",
     [](const ScratchFolder& f)
     {
         writeSignal(f.path("mono.wav"), 1);
         return std::vector<std::string>{"--plugin", DOVRIK_STEREO_PLUGIN, f.path("mono.wav"),
                                         f.path("out.wav")};
     },
     1, "the plug-in takes 2 input channels but IN has 1"},
    {"a library without VSTPluginMain",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--plugin", DOVRIK_FIXTURE_NO_ENTRY});
     },
     1, "no entry function (VSTPluginMain or main)"},
    {"a plug-in that crashes on load",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--plugin", DOVRIK_FIXTURE_CRASH_ON_LOAD});
     },
     1, "plug-in crashed while loading (signal 11"},
    {"a plug-in that is no library",
     [](const ScratchFolder& f)
     {
         writeText(f.path("fake.so"), "not a shared library\n");
         return stereoInAnd(f, {"--plugin", f.path("fake.so")});
     },
     1, "cannot load the library"},
    {"a missing plug-in",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--plugin", f.path("gone.so")});
     },
     1, "no such file"},
    {"an OUT in a missing folder",
     [](const ScratchFolder& f)
     {
         writeSignal(f.path("in.wav"), 2);
         return std::vector<std::string>{f.path("in.wav"), f.path("nowhere/out.wav")};
     },
     1, "does not exist"},
    {"a plot in a missing folder",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--plot", f.path("nowhere/plot.png")});
     },
     1, "--plot: cannot write"},
    {"an option value out of range",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--threshold", "41"});
     },
     2, "--threshold 41: out of range"},
    {"a ratio out of range",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--ratio", "1:61"});
     },
     2, "out of range (1:60 to 60:1)"},
    {"a block size of zero",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--block", "0"});
     },
     2, "--block 0: out of range"},
    {"a host value above 1",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--param", "0=1.5"});
     },
     2, "host value from 0 to 1"},
    {"a parameter index the plug-in lacks",
     [](const ScratchFolder& f) {
         return stereoInAnd(f, {"--param", "6=0.5"});
     },
     2, "the plug-in has parameters 0 to 5"},
};
} // namespace

TEST(RenderWithBadInput, reportsOneLineExitsNonZeroAndLeavesOutAsItWas)
{
    for (const auto& bad : badInputs)
    {
        SCOPED_TRACE(bad.what);
        const ScratchFolder folder;
        writeText(folder.path("out.wav"), previousContent);
        const auto arguments = bad.arguments(folder);
        const auto before = folder.entries();

        // A sanitizer build would otherwise catch the crash itself and exit instead of dying by it.
        const auto run = runRender(arguments, {"ASAN_OPTIONS=handle_segv=0"});

        EXPECT_EQ(run.exitStatus, bad.exitStatus) << run.err;
        EXPECT_EQ(run.signal, 0);
        const auto lines = run.errLines();
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_EQ(lines[0].rfind("dovrik-render: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(bad.reasonContains), std::string::npos) << lines[0];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readText(folder.path("out.wav")), previousContent);
        EXPECT_EQ(folder.entries(), before);
    }
}

TEST(RenderWithBadInput, refusesAnOutThatIsTheInputUnderAnySpelling)
{
    const ScratchFolder folder;
    writeSignal(folder.path("in.wav"), 2);
    std::filesystem::create_directory(folder.path("sub"));
    std::filesystem::create_symlink(folder.path("in.wav"), folder.path("link.wav"));
    const std::string original = readText(folder.path("in.wav"));

    for (const auto& out : {folder.path("in.wav"), folder.path("sub/../in.wav"), folder.path("link.wav")})
    {
        SCOPED_TRACE(out);
        const auto run = runRender({folder.path("in.wav"), out});
        EXPECT_EQ(run.exitStatus, 1);
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find("is the same file as IN"), std::string::npos) << run.err;
        EXPECT_EQ(readText(folder.path("in.wav")), original);
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "link.wav", "sub"}));
    }
}

TEST(RenderWithBadInput, leavesNoPartialFileWhenThePlugInCrashesMidway)
{
    const ScratchFolder folder;
    writeSignal(folder.path("in.wav"), 2);
    writeText(folder.path("out.wav"), previousContent);

    // The fixture loads and opens fine, then crashes in its third block, after OUT's data has begun.
    const auto run = runRender({"--plugin", DOVRIK_FIXTURE_CRASH_IN_BLOCK, "--block", "256",
                                folder.path("in.wav"), folder.path("out.wav")},
                               {"ASAN_OPTIONS=handle_segv=0"});
    EXPECT_EQ(run.signal, SIGSEGV) << run.err;
    EXPECT_EQ(readText(folder.path("out.wav")), previousContent);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}
