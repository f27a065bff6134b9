// What a render tells the user while and after it runs: NaN and infinite input counted, the
// progress line on a terminal (speed, time left, an interrupt's message on a line of its own),
// batch errors that name their file, and the hidden .part file a killed render leaves, removed by
// the next render of the same OUT unless a running render holds it.
#include "RenderProcess.h"
#include "TestAudio.h"

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using render_test::expectContains;
using render_test::runRender;
using render_test::RunSettings;
using render_test::ScratchFolder;
using render_test::writeAudio;

namespace
{
// Counts matches that do not overlap, as each search resumes after the end of the last match. The
// part must not be empty, or the search would never move on.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Two minutes of mono at 8 kHz rendered one frame per host block: a second or so, long enough to
// watch and to interrupt.
constexpr int slowRate = 8000;
// Shared by the tests that need a slow render; each copies it and appends its own IN and OUT.
const std::vector<std::string> slowly{"--block", "1"};
void writeSlowInput(const std::string& path)
{
    // 120 * 8000 = 960000 frames, so with one frame per block the plug-in is called 960000 times.
    writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, slowRate, 1,
               render_test::testSignal(120 * slowRate, 1, slowRate));
}
} // namespace

TEST(RenderOfNonFiniteInput, countsTheSamplesInOneWarningAndTheJsonAndPassesThemOn)
{
    const ScratchFolder folder;
    auto samples = render_test::testSignal(4000, 2, 44100);
    // Samples are interleaved, so the index is 2 * frame + channel: the NaN sits in the second
    // channel of frame 1000, the infinities in frames 2500 and 2600. Frame 1000 is at 1000 / 44100
    // = 0.02 s, which prints as 0.0 s.
    samples[2 * 1000 + 1] = std::numeric_limits<float>::quiet_NaN();
    samples[2 * 2500] = std::numeric_limits<float>::infinity();
    samples[2 * 2600 + 1] = -std::numeric_limits<float>::infinity();
    // The input has to be a float file: 16 or 24 bit PCM has no way to hold a NaN or an infinity.
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, samples);

    const auto run = runRender({"--json", folder.path("in.wav"), folder.path("out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto lines = run.errLines();
    // Three bad samples must still give a single line, so the lines are counted before the wording
    // is checked.
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("NaN or infinite") != std::string::npos; }),
              1)
        << run.err;
    expectContains(run.err,
                   "dovrik-render: warning: '" + folder.path("in.wav") +
                       "' holds 3 samples that are NaN or infinite, the first at frame 1000 (0.0 s)");
    expectContains(run.out, "\"input_nonfinite\":3,\"input_nonfinite_first_frame\":1000");

    writeAudio(folder.path("clean.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2,
               render_test::testSignal(4000, 2, 44100));
    const auto clean = runRender({"--json", folder.path("clean.wav"), folder.path("clean-out.wav")});
    ASSERT_EQ(clean.exitStatus, 0) << clean.err;
    // The same signal without the three samples gives no warning, and the JSON's first frame is
    // null rather than 0, which would name a real frame.
    EXPECT_EQ(clean.err, "");
    expectContains(clean.out, "\"input_nonfinite\":0,\"input_nonfinite_first_frame\":null");
}

TEST(RenderProgress, showsSpeedAndTimeLeftAtMostTenTimesASecond)
{
    const ScratchFolder folder;
    writeSlowInput(folder.path("in.wav"));
    const auto start = std::chrono::steady_clock::now();
    auto arguments = slowly;
    arguments.insert(arguments.end(), {folder.path("in.wav"), folder.path("out.wav")});
    const auto run = runRender(arguments, {}, true);
    // The measured time also covers starting and ending the process, so it is never shorter than
    // the time spent drawing.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    expectContains(run.err, " of 2:00");
    expectContains(run.err, "x real time, ");
    expectContains(run.err, " left");
    const auto redraws = countOf(run.err, "\r[");
    // Each redraw starts with a carriage return and a bracket. A run of 1.5 s may show at most 10
    // * 1.5 + 2 = 17 of them; the 2 leaves room for a first and a last draw.
    EXPECT_LE(static_cast<double>(redraws), 10.0 * seconds + 2.0)
        << redraws << " redraws in " << seconds << " s";
}

TEST(RenderProgress, endsItsLineBeforeTheInterruptMessage)
{
    const ScratchFolder folder;
    writeSlowInput(folder.path("in.wav"));
    RunSettings settings;
    settings.stderrOnTerminal = true;
    // Once the render writes its file, its progress line is on the terminal.
    settings.whileRunning = [&](pid_t child)
    {
        // The folder starts with IN alone, so a second entry is the file being written. The wait
        // ends after 500 * 10 ms = 5 s at the latest, so a render that never gets there cannot
        // hang the test.
        for (int wait = 0; wait < 500 && folder.entries().size() < 2; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(child, SIGINT);
    };
    auto arguments = slowly;
    arguments.insert(arguments.end(), {folder.path("in.wav"), folder.path("out.wav")});
    const auto run = runRender(arguments, settings);
    // A render stopped by SIGINT ends by itself with 128 + 2 = 130, the status shells use for it;
    // it is not reported as killed by the signal.
    EXPECT_EQ(run.exitStatus, 128 + SIGINT) << run.err;
    const auto at = run.err.find("dovrik-render: interrupted");
    ASSERT_NE(at, std::string::npos) << run.err;
    // This must stop the test when it fails, as the next line reads the character before the
    // message.
    ASSERT_GT(at, 0u) << "the progress line was drawn first";
    EXPECT_EQ(run.err[at - 1], '\n') << run.err;
}

TEST(RenderABatch, namesTheFileInEveryErrorLine)
{
    const ScratchFolder folder;
    // Six channels are more than the fixture plug-in takes, so this file fails while the stereo
    // one beside it can be rendered.
    writeAudio(folder.path("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6,
               render_test::testSignal(4410, 6, 44100));
    writeAudio(folder.path("two.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               render_test::testSignal(4410, 2, 44100));
    const auto run = runRender({"--plugin", DOVRIK_FIXTURE_GAIN, "--output-dir", folder.path("done"),
                                folder.path("six.wav"), folder.path("two.wav")});
    // One failed file is enough for status 1, and the single line on stderr shows that the stereo
    // file added no message.
    EXPECT_EQ(run.exitStatus, 1);
    const auto lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    expectContains(lines[0], "dovrik-render: '" + folder.path("six.wav") +
                                 "': the plug-in takes 2 input channels "
                                 "but IN has 6");
}

TEST(RenderAfterAKilledRender, removesItsLeftoverOnceAndKeepsWhatARunningRenderHolds)
{
    const ScratchFolder folder;
    writeSlowInput(folder.path("in.wav"));
    // Lists the hidden files that belong to out.wav. Searching backwards from position 0 matches
    // only at the start of a name, so the hidden file of another OUT is left out.
    const auto parts = [&]
    {
        std::vector<std::string> found;
        for (const auto& name : folder.entries())
            if (name.rfind(".out.wav.part-", 0) == 0)
                found.push_back(name);
        return found;
    };

    RunSettings killed;
    killed.whileRunning = [&](pid_t child)
    {
        // The kill comes as soon as the hidden file shows up, long before two minutes of
        // single-frame blocks are done, so the render cannot have finished and tidied up.
        for (int wait = 0; wait < 500 && parts().empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(child, SIGKILL);
    };
    auto arguments = slowly;
    arguments.insert(arguments.end(), {folder.path("in.wav"), folder.path("out.wav")});
    const auto first = runRender(arguments, killed);
    EXPECT_EQ(first.signal, SIGKILL);
    const auto left = parts();
    ASSERT_EQ(left.size(), 1u) << "SIGKILL cannot be caught: the file stays";

    // A render running beside it holds its own: here this process holds a lock on one.
    const std::string held = folder.path(".out.wav.part-HELD00");
    // O_CLOEXEC keeps the render started below from inheriting this descriptor, and the lock with
    // it.
    const int holder = ::open(held.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to this one opening of the file, so another process that opens the file
    // itself is refused the lock until holder is closed. That is why the close comes after the
    // render.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::ofstream(folder.path(".other.wav.part-abcdef")) << "another OUT's";

    // One second of audio in ordinary blocks is enough here; what matters is that OUT has the same
    // name as in the killed render.
    writeAudio(folder.path("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, slowRate, 1,
               render_test::testSignal(slowRate, 1, slowRate));
    const auto next = runRender({folder.path("short.wav"), folder.path("out.wav")});
    ::close(holder);
    ASSERT_EQ(next.exitStatus, 0) << next.err;
    // One line for one removed file: the locked file and the other OUT's file are passed over
    // without a word.
    ASSERT_EQ(next.errLines().size(), 1u) << next.err;
    expectContains(next.err, "dovrik-render: warning: removed '" + folder.path(left[0]) + "' (");
    expectContains(next.err,
                   " MB), left by a render of '" + folder.path("out.wav") + "' that did not finish");
    // Both the leftover and the hidden file of the render that just finished are gone; only the
    // locked one stays.
    EXPECT_EQ(parts(), (std::vector<std::string>{".out.wav.part-HELD00"}));
    EXPECT_TRUE(std::filesystem::exists(folder.path(".other.wav.part-abcdef")));
    EXPECT_TRUE(std::filesystem::exists(folder.path("out.wav")));
}
