// Half an hour of stereo through dovrik-render: it streams in host blocks, so its peak memory is
// that of a render of a few seconds, far below what holding the file would take.
#include "RenderProcess.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using render_test::runRender;
using render_test::ScratchFolder;

namespace
{
constexpr int rate = 8000; // a low rate keeps the files small (58 MB each) and the test fast
constexpr sf_count_t minutes30 = 30LL * 60 * rate;
// What the long render may take beyond the short one. Holding the decoded input alone would take
// 115 MB. Measured against a short render, the bound holds in sanitizer builds too, whose own
// overhead is around 100 MB.
constexpr long growthBoundKilobytes = 32 * 1024;

// A tone that steps between loud and silent every 10 s, written in chunks.
void writeToneFile(const std::string& path, sf_count_t frames)
{
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.samplerate = rate;
    info.channels = 2;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);

    constexpr sf_count_t chunk = 10 * rate; // 10 s; 100 Hz whole periods
    std::vector<short> loud(static_cast<std::size_t>(chunk) * 2);
    for (sf_count_t i = 0; i < chunk; ++i)
    {
        const auto value = static_cast<short>(
            20000.0 * std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(i) / rate));
        loud[static_cast<std::size_t>(2 * i)] = value;
        loud[static_cast<std::size_t>(2 * i + 1)] = static_cast<short>(-value);
    }
    const std::vector<short> silent(loud.size(), 0);
    for (sf_count_t done = 0; done < frames; done += chunk)
    {
        const sf_count_t n = std::min(chunk, frames - done);
        ASSERT_EQ(sf_writef_short(file, (done / chunk) % 2 == 0 ? loud.data() : silent.data(), n), n);
    }
    sf_close(file);
}
} // namespace

TEST(RenderOfAHalfHourStereoFile, streamsInBoundedMemory)
{
    const ScratchFolder folder;
    writeToneFile(folder.path("short.wav"), 20 * rate);
    writeToneFile(folder.path("long.wav"), minutes30);

    const auto shortRun = runRender({"--threshold", "-30", "--plot", folder.path("short.png"),
                                     folder.path("short.wav"), folder.path("short-out.wav")});
    ASSERT_EQ(shortRun.exitStatus, 0) << shortRun.err;
    const auto run = runRender({"--threshold", "-30", "--plot", folder.path("long.png"),
                                folder.path("long.wav"), folder.path("out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find(": 1800.0 s at 8000 Hz"), std::string::npos) << run.out;
    EXPECT_LT(run.maxRssKilobytes - shortRun.maxRssKilobytes, growthBoundKilobytes)
        << "peak memory " << run.maxRssKilobytes << " kB against " << shortRun.maxRssKilobytes << " kB";

    SF_INFO info{};
    SNDFILE* out = sf_open(folder.path("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(info.frames, minutes30);
    EXPECT_EQ(info.channels, 2);
    sf_close(out);
}
