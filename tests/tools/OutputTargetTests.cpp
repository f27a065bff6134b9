// Where the audio goes and what happens when the run is cut off: an OUT that is a symbolic link, a
// FIFO, a socket or a device node (stand-ins made in a scratch folder, never the machine's /dev) is
// written in place and keeps what it is; "-" reads standard input and writes standard output with
// the report on stderr; a file-size limit or an interrupt ends with one line and leaves no
// temporary file.
#include "RenderProcess.h"
#include "TestAudio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

using render_test::expectContains;
using render_test::readAudio;
using render_test::runRender;
using render_test::RunSettings;
using render_test::ScratchFolder;
using render_test::writeAudio;

namespace
{
std::string readBytes(int descriptor)
{
    std::string bytes;
    char buffer[65536];
    for (;;)
    {
        const auto got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A renderer that failed before it opened the FIFO would leave the other end waiting in open():
// opening it from this side too lets that open return.
void releaseFifo(const std::string& fifo, int side)
{
    const int descriptor = ::open(fifo.c_str(), side | O_NONBLOCK);
    if (descriptor >= 0)
        ::close(descriptor);
}

// A float stereo input and the render of it into a regular file, to compare the others with.
struct Reference
{
    ScratchFolder folder;
    std::string in = folder.path("in.wav");
    render_test::Audio rendered;

    Reference()
    {
        writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, render_test::testSignal(30000, 2, 44100));
        const auto run = runRender({"--threshold", "-30", in, folder.path("regular.wav")});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        rendered = readAudio(folder.path("regular.wav"));
    }

    // The stream's bytes, read as an audio file.
    void expectSameAudio(const std::string& bytes, const char* name) const
    {
        const std::string copy = folder.path(name);
        writeBytes(copy, bytes);
        const auto audio = readAudio(copy);
        EXPECT_EQ(audio.channels, 2);
        EXPECT_EQ(audio.samples, rendered.samples);
    }
};
} // namespace

TEST(RenderToALink, writesTheFileItNamesAndLeavesTheLinkInPlace)
{
    const Reference reference;
    const auto& folder = reference.folder;
    std::filesystem::create_directory(folder.path("elsewhere"));
    std::filesystem::create_symlink("elsewhere/target.wav", folder.path("link.wav"));

    const auto run = runRender({"--threshold", "-30", reference.in, folder.path("link.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("link.wav")));
    EXPECT_EQ(readAudio(folder.path("elsewhere/target.wav")).samples, reference.rendered.samples);
    EXPECT_EQ(std::filesystem::directory_iterator(folder.path("elsewhere"))->path().filename(), "target.wav");
}

TEST(RenderToAFifo, streamsIntoItWhileAReaderWaits)
{
    const Reference reference;
    const std::string fifo = reference.folder.path("stream.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async,
                             [&]
                             {
                                 const int descriptor = ::open(fifo.c_str(), O_RDONLY);
                                 std::string bytes = readBytes(descriptor);
                                 ::close(descriptor);
                                 return bytes;
                             });

    const auto run = runRender({"--threshold", "-30", reference.in, fifo});
    releaseFifo(fifo, O_WRONLY);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the reader hangs";
    reference.expectSameAudio(reader.get(), "from-fifo.wav");
    struct stat status = {};
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO was replaced";

    // FLAC, which libsndfile cannot stream cleanly, arrives whole and readable.
    const std::string flacFifo = reference.folder.path("stream.flac");
    ASSERT_EQ(::mkfifo(flacFifo.c_str(), 0600), 0);
    auto flacReader = std::async(std::launch::async,
                                 [&]
                                 {
                                     const int descriptor = ::open(flacFifo.c_str(), O_RDONLY);
                                     std::string bytes = readBytes(descriptor);
                                     ::close(descriptor);
                                     return bytes;
                                 });
    const auto flacRun = runRender({"--threshold", "-30", reference.in, flacFifo});
    releaseFifo(flacFifo, O_WRONLY);
    ASSERT_EQ(flacRun.exitStatus, 0) << flacRun.err;
    ASSERT_EQ(flacReader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    writeBytes(reference.folder.path("from-fifo.flac"), flacReader.get());
    const auto regular =
        runRender({"--threshold", "-30", reference.in, reference.folder.path("regular.flac")});
    ASSERT_EQ(regular.exitStatus, 0) << regular.err;
    EXPECT_EQ(readAudio(reference.folder.path("from-fifo.flac")).samples,
              readAudio(reference.folder.path("regular.flac")).samples);
}

TEST(RenderToASocket, connectsAndStreams)
{
    const Reference reference;
    const std::string path = reference.folder.path("socket.wav");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    auto reader = std::async(std::launch::async,
                             [&]
                             {
                                 const int connection = ::accept(listener, nullptr, nullptr);
                                 std::string bytes = readBytes(connection);
                                 ::close(connection);
                                 return bytes;
                             });

    const auto run = runRender({"--threshold", "-30", reference.in, path});
    {
        // A renderer that never connected would leave accept waiting.
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(client);
    }
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    reference.expectSameAudio(reader.get(), "from-socket.wav");
    ::close(listener);
}

TEST(RenderToADeviceNode, writesThroughItAndLeavesTheNode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node takes root";
    const Reference reference;
    const std::string node = reference.folder.path("null-device.wav");
    // The same device as the system's null device, under a name of our own.
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);

    const auto run = runRender({reference.in, node});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    struct stat status = {};
    ASSERT_EQ(::lstat(node.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "the device node was replaced by a regular file";
    EXPECT_EQ(reference.folder.entries().size(), 3u) << "IN, the regular render and the node only";
}

TEST(RenderThroughStandardStreams, keepsTheAudioAloneOnStdoutAndReportsOnStderr)
{
    const Reference reference;
    const auto& folder = reference.folder;

    const auto toStdout = runRender({"--threshold", "-30", "--format", "wav", reference.in, "-"});
    ASSERT_EQ(toStdout.exitStatus, 0) << toStdout.err;
    reference.expectSameAudio(toStdout.out, "from-stdout.wav");
    expectContains(toStdout.err, "Threshold: -30.0 dB");
    expectContains(toStdout.err, " -> -: ");

    // A pipe on stdin, in a format that has to be read with seeking (FLAC), and a plain file.
    writeAudio(folder.path("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 2,
               render_test::testSignal(30000, 2, 44100));
    int pipeEnds[2] = {};
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::string flacBytes = fileBytes(folder.path("in.flac"));
    std::thread feeder(
        [&]
        {
            [[maybe_unused]] const auto written = ::write(pipeEnds[1], flacBytes.data(), flacBytes.size());
            ::close(pipeEnds[1]);
        });
    RunSettings fromPipe;
    fromPipe.stdinPath = "/dev/fd/" + std::to_string(pipeEnds[0]);
    const auto piped = runRender({"-", folder.path("from-pipe.flac")}, fromPipe);
    feeder.join();
    ::close(pipeEnds[0]);
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    expectContains(piped.out, "- -> " + folder.path("from-pipe.flac"));
    EXPECT_EQ(readAudio(folder.path("from-pipe.flac")).frames(), 30000u);

    RunSettings fromFile;
    fromFile.stdinPath = reference.in;
    const auto redirected = runRender({"--threshold", "-30", "-", folder.path("from-stdin.wav")}, fromFile);
    ASSERT_EQ(redirected.exitStatus, 0) << redirected.err;
    EXPECT_EQ(readAudio(folder.path("from-stdin.wav")).samples, reference.rendered.samples);

    const auto noFormat = runRender({reference.in, "-"});
    EXPECT_EQ(noFormat.exitStatus, 2);
    expectContains(noFormat.err, "needs --format");
    EXPECT_EQ(noFormat.out, "");
}

TEST(RenderUnderAFileSizeLimit, failsWithOneLineAndLeavesNoFileInEveryFormat)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2,
               render_test::testSignal(96000, 2, 48000));
    RunSettings limited;
    // Every format needs more than this for 2 s of stereo (MP3 about 30 kB); the MP3 encoder
    // reports success for writes that failed.
    limited.fileSizeLimitBytes = 8192;
    for (const char* format : {"wav", "aiff", "flac", "ogg", "opus", "mp3"})
    {
        SCOPED_TRACE(format);
        const auto run =
            runRender({folder.path("in.wav"), folder.path(std::string("out.") + format)}, limited);
        EXPECT_EQ(run.exitStatus, 1) << "signal " << run.signal;
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        EXPECT_EQ(run.errLines()[0], "dovrik-render: cannot write '" +
                                         folder.path(std::string("out.") + format) + "': File too large");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.wav"});
    }
}

TEST(RenderToAFullFileSystem, failsWithOneLineInEveryFormat)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2,
               render_test::testSignal(96000, 2, 48000));
    std::filesystem::create_directory(folder.path("full"));
    // A 16 kB file system of its own in a private mount namespace, gone with the process.
    RunSettings privateMount;
    privateMount.binary = "/usr/bin/unshare";
    const std::vector<std::string> mountFirst{
        "--mount", "sh", "-c", "mount -t tmpfs -o size=16k tmpfs \"$0\" && exec \"$@\"", folder.path("full")};
    auto probe = mountFirst;
    probe.push_back("true");
    if (!std::filesystem::exists(privateMount.binary) || runRender(probe, privateMount).exitStatus != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    for (const char* format : {"wav", "aiff", "flac", "ogg", "opus", "mp3"})
    {
        SCOPED_TRACE(format);
        const std::string out = folder.path("full/out.") + format;
        auto arguments = mountFirst;
        arguments.insert(arguments.end(), {render_test::renderBinary(), folder.path("in.wav"), out});
        const auto run = runRender(arguments, privateMount);
        EXPECT_EQ(run.exitStatus, 1) << "signal " << run.signal;
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        EXPECT_EQ(run.errLines()[0], "dovrik-render: cannot write '" + out + "': No space left on device");
    }
}

TEST(RenderToAFullDevice, failsWithOneLineInEveryFormat)
{
    // Writing to it only ever fails; nothing on the machine changes.
    if (!std::filesystem::is_character_file("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2,
               render_test::testSignal(48000, 2, 48000));
    for (const char* format : {"wav", "aiff", "flac", "ogg", "opus", "mp3"})
    {
        SCOPED_TRACE(format);
        // A sanitizer build would report what libsndfile loses there (see the file).
        const auto run =
            runRender({"--format", format, folder.path("in.wav"), "/dev/full"},
                      {"LSAN_OPTIONS=print_suppressions=0:suppressions=" DOVRIK_LIBSNDFILE_LEAKS});
        EXPECT_EQ(run.exitStatus, 1) << "signal " << run.signal;
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        EXPECT_EQ(run.errLines()[0], "dovrik-render: cannot write '/dev/full': No space left on device");
    }
}

TEST(RenderOverAnExistingFile, keepsItsPermissionsAndReplacesAReadOnlyOneOnlyWithForce)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
               render_test::testSignal(800, 1, 8000));
    const auto modeOf = [](const std::string& path)
    {
        struct stat status = {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    for (const mode_t mode : {0600, 0640, 0664, 0604})
    {
        SCOPED_TRACE(mode);
        const std::string out = folder.path("out.wav");
        writeBytes(out, "an older render\n");
        ASSERT_EQ(::chmod(out.c_str(), mode), 0);
        const auto run = runRender({folder.path("in.wav"), out});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readAudio(out).frames(), 800u);
        EXPECT_EQ(modeOf(out), mode);
    }

    // Root can give the new file to the old one's owner, and does.
    if (::geteuid() == 0)
    {
        const std::string out = folder.path("out.wav");
        ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
        const auto run = runRender({folder.path("in.wav"), out});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        struct stat status = {};
        ASSERT_EQ(::stat(out.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 65534u);
        EXPECT_EQ(status.st_gid, 65534u);
    }

    const std::string readOnly = folder.path("kept.wav");
    writeBytes(readOnly, "an older render\n");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const auto refused = runRender({folder.path("in.wav"), readOnly});
    EXPECT_EQ(refused.exitStatus, 1);
    ASSERT_EQ(refused.errLines().size(), 1u) << refused.err;
    EXPECT_EQ(refused.errLines()[0],
              "dovrik-render: OUT '" + readOnly + "' is read-only; --force replaces it");
    EXPECT_EQ(fileBytes(readOnly), "an older render\n");

    const auto forced = runRender({"--force", folder.path("in.wav"), readOnly});
    ASSERT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(readAudio(readOnly).frames(), 800u);
    EXPECT_EQ(modeOf(readOnly), 0444u);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "kept.wav", "out.wav"}));
}

TEST(RenderToALongName, worksForEveryNameTheFolderTakes)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
               render_test::testSignal(800, 1, 8000));
    // 243 bytes and more leave no room for the hidden name's dot and ".part-XXXXXX" (12 bytes); the
    // two-byte characters are cut between characters, not inside one.
    std::vector<std::string> names;
    for (const std::size_t length : {242u, 243u, 250u, 255u})
        names.push_back(std::string(length - 4, 'n') + ".wav");
    std::string accented;
    while (accented.size() + 2 <= 251)
        accented += "\xc3\xa9"; // é
    names.push_back(accented + ".wav");
    for (const auto& name : names)
    {
        SCOPED_TRACE(name.size());
        const auto run = runRender({folder.path("in.wav"), folder.path(name)});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readAudio(folder.path(name)).frames(), 800u);
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", name}));
        std::filesystem::remove(folder.path(name));
    }
}

TEST(RenderToStandardOutput, refusesAStandardOutputThatIsIn)
{
    const ScratchFolder folder;
    const std::string in = folder.path("in.wav");
    writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, render_test::testSignal(800, 1, 8000));
    const std::string original = fileBytes(in);

    // dovrik-render --format wav IN - >> IN, and the same with IN on standard input.
    RunSettings appended;
    appended.stdoutPath = in;
    const auto named = runRender({"--format", "wav", in, "-"}, appended);
    EXPECT_EQ(named.exitStatus, 1);
    ASSERT_EQ(named.errLines().size(), 1u) << named.err;
    EXPECT_EQ(named.errLines()[0], "dovrik-render: '" + in + "': input file is output file");

    appended.stdinPath = in;
    const auto redirected = runRender({"--format", "wav", "-", "-"}, appended);
    EXPECT_EQ(redirected.exitStatus, 1);
    ASSERT_EQ(redirected.errLines().size(), 1u) << redirected.err;
    EXPECT_EQ(redirected.errLines()[0], "dovrik-render: standard input: input file is output file");
    EXPECT_EQ(fileBytes(in), original);

    // Another file on standard output is written as usual.
    RunSettings elsewhere;
    elsewhere.stdoutPath = folder.path("other.wav");
    const auto other = runRender({"--format", "wav", in, "-"}, elsewhere);
    ASSERT_EQ(other.exitStatus, 0) << other.err;
    EXPECT_EQ(readAudio(folder.path("other.wav")).frames(), 800u);
}

TEST(RenderInterrupted, saysSoInOneLineExitsWith128PlusTheSignalAndLeavesNoTemporaryFile)
{
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(signalNumber);
        const ScratchFolder folder;
        // IN is a FIFO that sends the start of a WAV file and then nothing: the render waits in the
        // middle, with its temporary file open.
        const std::string fifo = folder.path("in.wav");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        writeAudio(folder.path("source.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
                   render_test::testSignal(8000, 1, 8000));
        const std::string start = fileBytes(folder.path("source.wav")).substr(0, 4000);
        std::promise<void> done;
        std::thread writer(
            [&]
            {
                const int descriptor = ::open(fifo.c_str(), O_WRONLY);
                [[maybe_unused]] const auto written = ::write(descriptor, start.data(), start.size());
                done.get_future().wait();
                ::close(descriptor);
            });

        RunSettings settings;
        settings.whileRunning = [&](pid_t child)
        {
            // Wait for the temporary file beside OUT, then interrupt. A loaded machine may take
            // seconds to get there; a signal before it would find no OUT to name.
            for (int i = 0; i < 12000; ++i)
            {
                const auto names = folder.entries();
                if (std::any_of(names.begin(), names.end(),
                                [](const std::string& name) { return name.rfind(".out.wav.part-", 0) == 0; }))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::kill(child, signalNumber);
        };
        const auto run = runRender({"--no-preroll", fifo, folder.path("out.wav")}, settings);
        releaseFifo(fifo, O_RDONLY);
        done.set_value();
        writer.join();

        EXPECT_EQ(run.exitStatus, 128 + signalNumber);
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        EXPECT_EQ(run.errLines()[0],
                  "dovrik-render: interrupted, '" + folder.path("out.wav") + "' not written");
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "source.wav"}));
    }
}
