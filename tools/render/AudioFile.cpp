#include "AudioFile.h"

#include "SignalCleanup.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace dovrik::render
{
namespace
{
std::string inQuotes(const std::string& path)
{
    return "'" + path + "'";
}

std::string errnoText()
{
    return std::strerror(errno);
}

int audioOutputDescriptor = STDOUT_FILENO;

bool isStreamType(fs::file_type type)
{
    return type == fs::file_type::character || type == fs::file_type::fifo || type == fs::file_type::socket;
}

// Follows a chain of symbolic links to the name it ends at (which may not exist yet); a relative link
// is taken from the link's own folder. More than 40 steps is a loop.
std::string resolveLinks(const std::string& path)
{
    fs::path current(path);
    for (int step = 0; step < 40; ++step)
    {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            return current.string();
        const fs::path next = fs::read_symlink(current, error);
        if (error)
            return current.string();
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw FileError("cannot write " + inQuotes(path) + ": too many levels of symbolic links");
}

int connectToSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw FileError("cannot write " + inQuotes(path) + ": the socket's name is too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0 ||
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        const std::string reason = errnoText();
        if (descriptor >= 0)
            ::close(descriptor);
        throw FileError("cannot write " + inQuotes(path) + ": " + reason);
    }
    return descriptor;
}

bool writeAll(int descriptor, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0)
    {
        const auto written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void putLittle(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The header of a WAV file of unknown length, as streaming writers give it: the RIFF and data sizes
// are the largest a reader can meet, so it reads to the end of the stream. Empty for encodings that
// cannot be streamed this way.
std::vector<unsigned char> streamingWavHeader(int subtype, int sampleRate, int channels)
{
    int bits = 0;
    std::uint32_t tag = 1; // PCM
    switch (subtype)
    {
    case SF_FORMAT_PCM_U8:
        bits = 8;
        break;
    case SF_FORMAT_PCM_16:
        bits = 16;
        break;
    case SF_FORMAT_PCM_24:
        bits = 24;
        break;
    case SF_FORMAT_PCM_32:
        bits = 32;
        break;
    case SF_FORMAT_FLOAT:
        bits = 32;
        tag = 3;
        break;
    case SF_FORMAT_DOUBLE:
        bits = 64;
        tag = 3;
        break;
    default:
        return {};
    }
    const auto blockAlign = static_cast<std::uint32_t>(channels * bits / 8);
    std::vector<unsigned char> header;
    const auto text = [&](const char* four) { header.insert(header.end(), four, four + 4); };
    text("RIFF");
    putLittle(header, 0xFFFFFFFFu, 4);
    text("WAVE");
    text("fmt ");
    putLittle(header, 16, 4);
    putLittle(header, tag, 2);
    putLittle(header, static_cast<std::uint32_t>(channels), 2);
    putLittle(header, static_cast<std::uint32_t>(sampleRate), 4);
    putLittle(header, static_cast<std::uint32_t>(sampleRate) * blockAlign, 4);
    putLittle(header, blockAlign, 2);
    putLittle(header, static_cast<std::uint32_t>(bits), 2);
    text("data");
    putLittle(header, 0xFFFFFFFFu, 4);
    return header;
}

int bytesPerSample(int subtype)
{
    switch (subtype)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// What the header of an uncompressed file announces, read from libsndfile's log of the header: it
// notes a data chunk longer than the file as "data : 192000 (should be 99956)".
std::int64_t announcedFramesOf(SNDFILE* file, const SF_INFO& info)
{
    const int bytes = bytesPerSample(subtypeOf(info.format));
    const int major = majorOf(info.format);
    if (bytes > 0 && (major == SF_FORMAT_WAV || major == SF_FORMAT_AIFF || major == SF_FORMAT_WAVEX))
    {
        std::vector<char> log(8192, '\0');
        sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
        std::istringstream lines(std::string(log.data()));
        std::string line;
        while (std::getline(lines, line))
        {
            const bool dataChunk = line.rfind("data :", 0) == 0 || line.rfind("SSND :", 0) == 0;
            if (!dataChunk || line.find("(should be") == std::string::npos)
                continue;
            const long long chunkBytes = std::atoll(line.c_str() + 6);
            // Streaming writers, which cannot know the length, give the largest size there is.
            if (chunkBytes >= 0x7FFFF000LL)
                return 0;
            // An AIFF sound chunk starts with 8 bytes of offset and block size.
            const long long audioBytes = line[0] == 'S' ? chunkBytes - 8 : chunkBytes;
            return audioBytes / (static_cast<long long>(bytes) * info.channels);
        }
        return info.frames;
    }
    // Streams of unknown length say so with the largest count.
    return info.frames > 0 && info.frames != SF_COUNT_MAX ? info.frames : 0;
}

// Copies what is left of from into to; false on a read or write error (errno says which).
bool copyAll(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    for (;;)
    {
        const auto got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

// Copies a pipe on standard input into an unnamed temporary file and returns it, at its start.
int spoolStandardInput()
{
    const int descriptor = unnamedTemporaryFile("standard input");
    if (!copyAll(STDIN_FILENO, descriptor))
    {
        const std::string reason = errnoText();
        ::close(descriptor);
        throw FileError("cannot keep standard input in a temporary file: " + reason);
    }
    ::lseek(descriptor, 0, SEEK_SET);
    return descriptor;
}
} // namespace

InputFile::InputFile(const std::string& pathToRead) : path(pathToRead)
{
    int descriptor = -1;
    if (path == standardStream)
    {
        if (::isatty(STDIN_FILENO) == 1)
            throw FileError("IN - is standard input, which is a terminal here: pipe a file into it");
        descriptor = ::lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0 ? ::dup(STDIN_FILENO) : spoolStandardInput();
    }
    else
    {
        std::error_code error;
        const auto status = fs::status(path, error);
        if (!fs::exists(status))
            throw FileError("cannot open " + inQuotes(path) + ": no such file");
        if (fs::is_directory(status))
            throw FileError("cannot read " + inQuotes(path) + ": it is a folder");
        // Opening it ourselves first tells an unreadable file from one in an unknown format.
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (descriptor < 0)
        throw FileError("cannot read " + displayName() + ": " + errnoText());

    file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (file == nullptr)
    {
        const std::string reason = sf_strerror(nullptr);
        throw FileError(displayName() + " is not in an audio format dovrik-render can read (" + reason + ")");
    }
    if (info.channels < 1 || info.samplerate < 1)
    {
        sf_close(file);
        file = nullptr;
        throw FileError(displayName() + " has no audio channels or no sample rate");
    }
    announced = announcedFramesOf(file, info);
}

std::string InputFile::displayName() const
{
    return path == standardStream ? "standard input" : inQuotes(path);
}

InputFile::~InputFile()
{
    if (file != nullptr)
        sf_close(file);
}

int InputFile::read(float* interleaved, int maxFrames)
{
    const sf_count_t got = sf_readf_float(file, interleaved, maxFrames);
    if (got < maxFrames && sf_error(file) != SF_ERR_NO_ERROR)
        throw FileError("cannot read " + displayName() + ": " + sf_strerror(file));
    readSoFar += got;
    return static_cast<int>(got);
}

OutputFile::OutputFile(const std::string& path, int format, int sampleRate, int channels, double quality)
    : target(path == standardStream ? path : resolveLinks(path)),
      shownName(path == standardStream ? "standard output" : inQuotes(path))
{
    if (!formatWritable(format, sampleRate, channels))
        throw FileError("cannot write " + describeFormat(format) + " with " + std::to_string(channels) +
                        " channels at " + std::to_string(sampleRate) + " Hz");

    std::error_code error;
    const auto type = fs::status(target, error).type();
    if (path == standardStream || isStreamType(type))
    {
        direct = true;
        int descriptor = -1;
        if (path == standardStream)
            descriptor = ::dup(audioOutputDescriptor);
        else if (type == fs::file_type::socket)
            descriptor = connectToSocket(target);
        else
            // No O_TRUNC: a device or FIFO has nothing to cut. Opening a FIFO waits for its reader.
            descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
            throw FileError("cannot write " + shownName + ": " + errnoText());
        streamDescriptor = descriptor;
        openStream(descriptor, format, sampleRate, channels);
    }
    else
    {
        const fs::path targetPath(target);
        const fs::path folder = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
        std::string hiddenName = ".";
        hiddenName += targetPath.filename().string();
        hiddenName += ".part-XXXXXX";
        const std::string pattern = (folder / hiddenName).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int descriptor = -1;
        {
            // An interrupt between creating the file and naming it for removal would leave it.
            const SignalCleanup::DeferredInterrupts deferred;
            descriptor = mkstemp(name.data());
            if (descriptor < 0)
                throw FileError("cannot create a file beside " + shownName + ": " + errnoText());
            temporary = name.data();
            SignalCleanup::removeOnSignal(temporary);
        }

        // mkstemp makes the file private; OUT gets the permissions a newly created file normally has.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);

        SF_INFO info{};
        info.format = format;
        info.samplerate = sampleRate;
        info.channels = channels;
        file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
        if (file == nullptr)
        {
            // libsndfile has closed the descriptor, as asked.
            const std::string reason = sf_strerror(nullptr);
            discard();
            throw FileError("cannot write " + shownName + ": " + reason);
        }
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (isLossy(format))
    {
        // libsndfile's compression level runs the other way: 0 is the best quality.
        double level = 1.0 - (quality < 0.0 ? defaultQuality : quality) / 10.0;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        if (majorOf(format) == SF_FORMAT_MPEG)
        {
            int mode = SF_BITRATE_MODE_VARIABLE;
            sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        }
    }
}

void OutputFile::openStream(int descriptor, int format, int sampleRate, int channels)
{
    SF_INFO info{};
    info.format = format;
    info.samplerate = sampleRate;
    info.channels = channels;
    const bool seekable = ::lseek(descriptor, 0, SEEK_CUR) >= 0;
    if (!seekable && majorOf(format) == SF_FORMAT_WAV)
    {
        // libsndfile writes WAV only where it can go back to fill in the lengths; a stream gets a
        // header of unknown length, then the samples as raw little-endian data.
        const auto header = streamingWavHeader(subtypeOf(format), sampleRate, channels);
        if (header.empty())
            throw FileError("cannot stream " + describeFormat(format) + " to " + shownName +
                            ": choose 8-, 16-, 24- or 32-bit PCM or float");
        if (!writeAll(descriptor, header.data(), header.size()))
            throw FileError("cannot write " + shownName + ": " + errnoText());
        info.format = SF_FORMAT_RAW | subtypeOf(format) | SF_ENDIAN_LITTLE;
    }
    else if (!seekable && majorOf(format) != SF_FORMAT_OGG && majorOf(format) != SF_FORMAT_MPEG)
    {
        // libsndfile cannot stream the others cleanly (FLAC gets a header appended at its end,
        // AIFF is refused): they are written to an unnamed file and copied to OUT when complete.
        spoolDescriptor = unnamedTemporaryFile(shownName);
        descriptor = spoolDescriptor;
    }
    file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
        throw FileError("cannot write " + describeFormat(format) + " to " + shownName + ": " +
                        sf_strerror(nullptr));
}

OutputFile::~OutputFile()
{
    if (!committed)
        discard();
}

void OutputFile::discard()
{
    if (file != nullptr)
    {
        sf_close(file);
        file = nullptr;
    }
    if (streamDescriptor >= 0)
    {
        ::close(streamDescriptor);
        streamDescriptor = -1;
    }
    if (spoolDescriptor >= 0)
    {
        ::close(spoolDescriptor);
        spoolDescriptor = -1;
    }
    if (!temporary.empty())
    {
        ::unlink(temporary.c_str());
        SignalCleanup::forget();
        temporary.clear();
    }
}

void OutputFile::copyTextsFrom(const InputFile& input)
{
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char* text = sf_get_string(input.handle(), type))
            sf_set_string(file, type, text); // a container without that field refuses it; that is fine
}

void OutputFile::write(const float* interleaved, int n)
{
    if (sf_writef_float(file, interleaved, n) != n)
        throw FileError("cannot write " + shownName + ": " + sf_strerror(file));
}

void OutputFile::commit()
{
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0)
        throw FileError("cannot finish " + shownName + ": " + sf_error_number(closed));
    if (direct)
    {
        if (spoolDescriptor >= 0)
        {
            ::lseek(spoolDescriptor, 0, SEEK_SET);
            const bool copied = copyAll(spoolDescriptor, streamDescriptor);
            const std::string reason = errnoText();
            ::close(spoolDescriptor);
            spoolDescriptor = -1;
            if (!copied)
                throw FileError("cannot write " + shownName + ": " + reason);
        }
        const int descriptor = streamDescriptor;
        streamDescriptor = -1;
        if (::close(descriptor) != 0 && errno != EINTR)
            throw FileError("cannot finish " + shownName + ": " + errnoText());
        committed = true;
        return;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw FileError("cannot rename the finished file to " + shownName + ": " + errnoText());
    SignalCleanup::forget();
    committed = true;
}

int unnamedTemporaryFile(const std::string& purpose)
{
    const char* folder = std::getenv("TMPDIR");
    const std::string where = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    int descriptor = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0)
    {
        std::string pattern = where + "/dovrik-render-XXXXXX";
        descriptor = mkstemp(pattern.data());
        if (descriptor >= 0)
            ::unlink(pattern.c_str());
    }
    if (descriptor < 0)
        throw FileError("cannot make a temporary file for " + purpose + " in " + inQuotes(where) + ": " +
                        errnoText());
    return descriptor;
}

void reserveStandardOutputForAudio()
{
    std::fflush(stdout);
    const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        throw FileError(std::string("cannot set standard output aside for the audio: ") + errnoText());
    audioOutputDescriptor = kept;
}

std::string outputProblem(const std::string& path, const std::string& inputPath)
{
    std::error_code error;
    if (path.empty())
        return "OUT is empty";
    if (path == standardStream)
        return {};
    const fs::path target(resolveLinks(path));
    const auto type = fs::status(target, error).type();
    if (type == fs::file_type::directory)
        return inQuotes(path) + " is a folder";
    if (isStreamType(type))
        return {};
    if (fs::exists(target, error) && inputPath != standardStream && fs::equivalent(target, inputPath, error))
        return "OUT " + inQuotes(path) + " is the same file as IN";
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error))
        return "cannot write " + inQuotes(path) + ": the folder " + inQuotes(folder.string()) +
               " does not exist";
    if (::access(folder.c_str(), W_OK) != 0)
        return "cannot write " + inQuotes(path) + ": " + errnoText();
    return {};
}
} // namespace dovrik::render
