#include "AudioFile.h"

#include "SignalCleanup.h"

#include <fcntl.h>
#include <sys/file.h>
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
            // Streaming writers, which cannot know the length, give one of the largest sizes there
            // are (0xFFFFFFFF, 0x7FFFFFFF, or 0x7FFFF000, rounded to a page); any other size longer
            // than the file is a file cut short.
            if (chunkBytes == 0xFFFFFFFFLL || chunkBytes == 0x7FFFFFFFLL || chunkBytes == 0x7FFFF000LL)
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

using CheckedSink = OutputFile::CheckedSink;

sf_count_t sinkLength(void* user)
{
    struct stat status = {};
    return ::fstat(static_cast<CheckedSink*>(user)->descriptor, &status) == 0 ? status.st_size : -1;
}

sf_count_t sinkSeek(sf_count_t offset, int whence, void* user)
{
    auto& sink = *static_cast<CheckedSink*>(user);
    const auto position = ::lseek(sink.descriptor, offset, whence);
    if (position < 0 && sink.failure == 0)
        sink.failure = errno;
    return position;
}

sf_count_t sinkRead(void* data, sf_count_t count, void* user)
{
    const int descriptor = static_cast<CheckedSink*>(user)->descriptor;
    sf_count_t done = 0;
    while (done < count)
    {
        const auto got =
            ::read(descriptor, static_cast<char*>(data) + done, static_cast<std::size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

sf_count_t sinkWrite(const void* data, sf_count_t count, void* user)
{
    auto& sink = *static_cast<CheckedSink*>(user);
    const auto* bytes = static_cast<const char*>(data);
    sf_count_t done = 0;
    while (done < count)
    {
        const auto written = ::write(sink.descriptor, bytes + done, static_cast<std::size_t>(count - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (sink.failure == 0)
                sink.failure = written < 0 ? errno : ENOSPC;
            break;
        }
        done += written;
    }
    const auto position = ::lseek(sink.descriptor, 0, SEEK_CUR);
    if (position >= 0)
        sink.end = std::max<std::int64_t>(sink.end, position);
    return done;
}

sf_count_t sinkTell(void* user)
{
    return ::lseek(static_cast<CheckedSink*>(user)->descriptor, 0, SEEK_CUR);
}

SF_VIRTUAL_IO checkedIo{sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell};

// The decoder libsndfile uses for MP3 prints its complaints on stderr, where they would add lines to
// our one-line messages and appear under --quiet: while it runs, stderr goes to the null device.
class DecoderQuiet
{
public:
    explicit DecoderQuiet(bool active)
    {
        if (!active)
            return;
        static const int nullDevice = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        static const int realStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (nullDevice < 0 || realStderr < 0)
            return;
        std::fflush(stderr);
        if (::dup2(nullDevice, STDERR_FILENO) >= 0)
            restoreTo = realStderr;
    }
    ~DecoderQuiet()
    {
        if (restoreTo >= 0)
            ::dup2(restoreTo, STDERR_FILENO);
    }
    DecoderQuiet(const DecoderQuiet&) = delete;
    DecoderQuiet& operator=(const DecoderQuiet&) = delete;

private:
    int restoreTo = -1;
};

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
    // libsndfile reports AIFF and AIFF-C alike; the form type tells them apart.
    char form[12] = {};
    aifc = ::pread(descriptor, form, sizeof form, 0) == static_cast<ssize_t>(sizeof form) &&
           std::memcmp(form, "FORM", 4) == 0 && std::memcmp(form + 8, "AIFC", 4) == 0;

    {
        const DecoderQuiet quiet(true);
        file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    }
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
    const DecoderQuiet quiet(majorOf(info.format) == SF_FORMAT_MPEG);
    if (file != nullptr)
        sf_close(file);
}

int InputFile::read(float* interleaved, int maxFrames)
{
    sf_count_t got = 0;
    {
        const DecoderQuiet quiet(majorOf(info.format) == SF_FORMAT_MPEG);
        got = sf_readf_float(file, interleaved, maxFrames);
    }
    if (got < maxFrames && sf_error(file) != SF_ERR_NO_ERROR)
        throw FileError("cannot read " + displayName() + ": " + sf_strerror(file));
    readSoFar += got;
    return static_cast<int>(got);
}

OutputFile::OutputFile(const std::string& path, int format, int sampleRate, int channels, double quality,
                       std::int64_t expectedFrames)
    : target(path == standardStream ? path : resolveLinks(path)),
      shownName(path == standardStream ? "standard output" : inQuotes(path)), formatWritten(format),
      expected(expectedFrames), channelCount(channels)
{
    if (!formatWritable(format, sampleRate, channels))
        throw FileError("cannot write " + describeFormat(format) + " with " + std::to_string(channels) +
                        " channels at " + std::to_string(sampleRate) + " Hz");

    // A failure after the temporary file exists removes it: no destructor runs for an object whose
    // constructor throws.
    try
    {
        open(path, format, sampleRate, channels);
    }
    catch (...)
    {
        discard();
        throw;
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

void OutputFile::open(const std::string& path, int format, int sampleRate, int channels)
{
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
        const long folderLimit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        const std::string pattern =
            (folder / temporaryNamePattern(targetPath.filename().string(),
                                           folderLimit > 0 ? static_cast<std::size_t>(folderLimit) : 255))
                .string();
        leftovers = removeLeftovers(pattern);
        int descriptor = -1;
        for (int attempt = 0; descriptor < 0; ++attempt)
        {
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            // An interrupt between creating the file and naming it for removal would leave it.
            const SignalCleanup::DeferredInterrupts deferred;
            descriptor = mkostemp(name.data(), O_CLOEXEC);
            if (descriptor < 0)
                throw FileError("cannot create a file beside " + shownName + ": " + errnoText());
            // Another render looking for leftovers may have taken the file for one in the moment
            // before it was locked, and removed it: then it is made again.
            struct stat made = {};
            if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::fstat(descriptor, &made) != 0 ||
                made.st_nlink == 0)
            {
                ::close(descriptor);
                descriptor = -1;
                if (attempt == 10)
                    throw FileError("cannot create a file beside " + shownName + ": it keeps disappearing");
                continue;
            }
            temporary = name.data();
            SignalCleanup::removeOnSignal(temporary);
        }
        fileDescriptor = descriptor;

        // mkstemp makes the file private. A file that is replaced keeps its permission bits and,
        // where this process may give it away (as root), its owner and group; a new one gets the
        // permissions a newly created file normally has.
        struct stat existing = {};
        if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        {
            // The owner is kept where the user may give the file away; otherwise it stays theirs.
            if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            {
                [[maybe_unused]] const int kept = ::fchown(descriptor, existing.st_uid, existing.st_gid);
            }
            ::fchmod(descriptor, existing.st_mode & 0777);
        }
        else
        {
            const mode_t mask = umask(0);
            umask(mask);
            ::fchmod(descriptor, 0666 & ~mask);
        }

        SF_INFO info{};
        info.format = format;
        info.samplerate = sampleRate;
        info.channels = channels;
        openChecked(descriptor, info);
    }
}

void OutputFile::openStream(int descriptor, int format, int sampleRate, int channels)
{
    SF_INFO info{};
    info.format = format;
    info.samplerate = sampleRate;
    info.channels = channels;
    // A descriptor opened for appending (`>> FILE`) seeks, but every write lands at its end, so
    // nothing written can be filled in afterwards.
    const int flags = ::fcntl(descriptor, F_GETFL);
    const bool appends = flags >= 0 && (flags & O_APPEND) != 0;
    const bool seekable = !appends && ::lseek(descriptor, 0, SEEK_CUR) >= 0;
    const bool streamable = majorOf(format) == SF_FORMAT_OGG || majorOf(format) == SF_FORMAT_MPEG;
    if (appends || (!seekable && !streamable && majorOf(format) != SF_FORMAT_WAV))
    {
        // libsndfile cannot stream the others cleanly (FLAC gets a header appended at its end,
        // AIFF is refused), nor anything into a file that appends: they are written to an unnamed
        // file and copied to OUT when complete.
        spoolDescriptor = unnamedTemporaryFile(shownName);
        openChecked(spoolDescriptor, info);
        return;
    }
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
    if (seekable)
    {
        openChecked(descriptor, info);
        return;
    }
    // A pipe or socket: libsndfile knows it cannot seek there only when it has the descriptor itself.
    file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
        throw FileError("cannot write " + describeFormat(format) + " to " + shownName + ": " +
                        sf_strerror(nullptr));
}

void OutputFile::planSize(SF_INFO& info)
{
    const int major = majorOf(info.format);
    const bool riff = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    if (!riff && major != SF_FORMAT_AIFF)
        return;
    const int bytes = bytesPerSample(subtypeOf(info.format));
    const std::uint64_t limit = declaredSizeLimit();
    std::optional<std::uint64_t> audioBytes;
    if (expected > 0 && bytes > 0)
        audioBytes = static_cast<std::uint64_t>(expected) * static_cast<std::uint64_t>(info.channels) *
                     static_cast<std::uint64_t>(bytes);
    // RF64 takes the encodings of a fixed sample size. Room for the header: libsndfile's, with the
    // texts of a file, stay well under 4 KiB; the 1/1024 covers a frame count that is an estimate.
    if (riff && bytes > 0 && (!audioBytes || *audioBytes + 4096 + *audioBytes / 1024 > limit))
    {
        askedFormat = info.format;
        info.format = SF_FORMAT_RF64 | subtypeOf(info.format);
        formatWritten = info.format;
        rf64InPlaceOfWav = true;
        return;
    }
    // The smallest AIFF header: FORM and AIFF (12 bytes), COMM (26), the SSND header (16).
    if (!riff && audioBytes && *audioBytes + 54 - 8 > limit)
        throw sizeError("it would declare " + std::to_string(*audioBytes + 54 - 8) + " bytes");
    declaredLimit = limit;
}

FileError OutputFile::sizeError(const std::string& what) const
{
    const bool aiff = majorOf(formatWritten) == SF_FORMAT_AIFF;
    return FileError("cannot write " + shownName + ": " + what + ", and " + (aiff ? "an AIFF" : "a WAV") +
                     " file declares at most " + std::to_string(declaredSizeLimit()) + " bytes" +
                     (declaredSizeLimit() == 0xFFFFFFFFu ? " (4 GiB)" : "") + "; write it as " +
                     (aiff ? "WAV (RF64 past 4 GiB), " : "") + "W64 or FLAC with --format");
}

void OutputFile::openChecked(int descriptor, const SF_INFO& format)
{
    SF_INFO info = format;
    planSize(info);
    sink.descriptor = descriptor;
    file = sf_open_virtual(&checkedIo, SFM_WRITE, &info, &sink);
    if (file == nullptr)
    {
        const std::string reason = sf_strerror(nullptr);
        throw FileError("cannot write " + describeFormat(format.format) + " to " + shownName + ": " + reason);
    }
}

void OutputFile::throwIfWriteFailed(const char* verb)
{
    if (sink.failure != 0)
        throw FileError(std::string("cannot ") + verb + " " + shownName + ": " + std::strerror(sink.failure));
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
    if (fileDescriptor >= 0)
    {
        ::close(fileDescriptor);
        fileDescriptor = -1;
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
    if (input.channels() == channelCount)
    {
        std::vector<int> layout(static_cast<std::size_t>(channelCount));
        const auto size = static_cast<int>(layout.size() * sizeof(int));
        if (sf_command(input.handle(), SFC_GET_CHANNEL_MAP_INFO, layout.data(), size) == SF_TRUE)
            sf_command(file, SFC_SET_CHANNEL_MAP_INFO, layout.data(), size);
    }
}

void OutputFile::write(const float* interleaved, int n)
{
    if (sf_writef_float(file, interleaved, n) != n || sf_error(file) != SF_ERR_NO_ERROR)
    {
        throwIfWriteFailed("write");
        throw FileError("cannot write " + shownName + ": " + sf_strerror(file));
    }
    throwIfWriteFailed("write");
    if (declaredLimit > 0 && static_cast<std::uint64_t>(sink.end) > declaredLimit + 8)
        throw sizeError("it has reached the largest size its header can declare");
}

void OutputFile::commit()
{
    const int closed = sf_close(file);
    file = nullptr;
    throwIfWriteFailed("write");
    if (closed != 0)
        throw FileError("cannot finish " + shownName + ": " + sf_error_number(closed));
    if (declaredLimit > 0 && static_cast<std::uint64_t>(sink.end) > declaredLimit + 8)
        throw sizeError("with its last chunks it would declare " + std::to_string(sink.end - 8) + " bytes");
    if (rf64InPlaceOfWav)
    {
        try
        {
            if (downgradeRf64(sink.descriptor, declaredSizeLimit(), majorOf(askedFormat) == SF_FORMAT_WAV))
                formatWritten = majorOf(askedFormat) | subtypeOf(askedFormat);
        }
        catch (const FileError& error)
        {
            throw FileError("cannot finish " + shownName + ": " + error.what());
        }
    }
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
    // Every byte handed over was written; the file must also hold them all.
    struct stat status = {};
    if (::fstat(fileDescriptor, &status) != 0 || status.st_size < sink.end)
        throw FileError("cannot finish " + shownName + ": it holds " + std::to_string(status.st_size) +
                        " of " + std::to_string(sink.end) + " bytes");
    const int descriptor = fileDescriptor;
    fileDescriptor = -1;
    if (::close(descriptor) != 0 && errno != EINTR)
        throw FileError("cannot finish " + shownName + ": " + errnoText());
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw FileError("cannot rename the finished file to " + shownName + ": " + errnoText());
    SignalCleanup::forget();
    committed = true;
}

std::uint64_t declaredSizeLimit()
{
    constexpr std::uint64_t largest = 0xFFFFFFFFu;
    const char* lowered = std::getenv("DOVRIK_RENDER_TEST_SIZE_LIMIT");
    if (lowered == nullptr || *lowered == '\0')
        return largest;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(lowered, &end, 10);
    return *end == '\0' && value >= 64 && value < largest ? value : largest;
}

namespace
{
std::uint32_t little(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

std::uint64_t little64(const unsigned char* bytes)
{
    return static_cast<std::uint64_t>(little(bytes + 4, 4)) << 32 | little(bytes, 4);
}

void putLittle(unsigned char* bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool readAt(int descriptor, void* bytes, std::size_t size, off_t at)
{
    return ::pread(descriptor, bytes, size, at) == static_cast<ssize_t>(size);
}

void writeAt(int descriptor, const void* bytes, std::size_t size, off_t at)
{
    if (::pwrite(descriptor, bytes, size, at) != static_cast<ssize_t>(size))
        throw FileError(std::string("cannot rewrite its header: ") + errnoText());
}
} // namespace

bool downgradeRf64(int descriptor, std::uint64_t limit, bool plain)
{
    unsigned char head[36];
    if (!readAt(descriptor, head, sizeof head, 0) || std::memcmp(head, "RF64", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0 || std::memcmp(head + 12, "ds64", 4) != 0)
        return false;
    const std::uint32_t ds64Size = little(head + 16, 4);
    const std::uint64_t riffSize = little64(head + 20);
    const std::uint64_t dataSize = little64(head + 28);
    if (ds64Size < 24 || riffSize > limit || riffSize > 0xFFFFFFFFu || dataSize >= 0xFFFFFFFFu)
        return false;

    off_t at = 20 + static_cast<off_t>(ds64Size + (ds64Size & 1));
    off_t fmtAt = -1;
    off_t dataAt = -1;
    for (int chunk = 0; chunk < 64 && dataAt < 0; ++chunk)
    {
        unsigned char header[8];
        if (!readAt(descriptor, header, sizeof header, at))
            return false;
        const std::uint32_t size = little(header + 4, 4);
        if (std::memcmp(header, "data", 4) == 0)
            dataAt = at;
        else
        {
            if (std::memcmp(header, "fmt ", 4) == 0 && size == 40)
                fmtAt = at;
            at += 8 + static_cast<off_t>(size + (size & 1));
        }
    }
    if (dataAt < 0)
        return false;

    // An extensible fmt chunk of 40 bytes becomes a plain one of 16 (its tag the first two bytes of
    // the sub-format GUID) and a JUNK chunk of 16 in the 24 bytes left.
    unsigned char fmt[48];
    const bool plainFmt =
        plain && fmtAt >= 0 && readAt(descriptor, fmt, sizeof fmt, fmtAt) && little(fmt + 8, 2) == 0xFFFE;
    if (plainFmt)
    {
        putLittle(fmt + 4, 16, 4);
        putLittle(fmt + 8, little(fmt + 32, 2), 2);
        std::memcpy(fmt + 24, "JUNK", 4);
        putLittle(fmt + 28, 16, 4);
        std::memset(fmt + 32, 0, 16);
        writeAt(descriptor, fmt, sizeof fmt, fmtAt);
    }
    unsigned char size32[4];
    putLittle(size32, static_cast<std::uint32_t>(dataSize), 4);
    writeAt(descriptor, size32, 4, dataAt + 4);
    writeAt(descriptor, "JUNK", 4, 12);
    unsigned char riff[8] = {'R', 'I', 'F', 'F'};
    putLittle(riff + 4, static_cast<std::uint32_t>(riffSize), 4);
    writeAt(descriptor, riff, sizeof riff, 0);
    return true;
}

std::vector<std::string> removeLeftovers(const std::string& pattern)
{
    const fs::path patternPath(pattern);
    const std::string name = patternPath.filename().string();
    const std::string prefix = name.substr(0, name.size() - 6); // without the Xs
    const fs::path folder = patternPath.has_parent_path() ? patternPath.parent_path() : fs::path(".");
    std::vector<std::string> removed;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    {
        const std::string candidate = entry->path().filename().string();
        if (candidate.size() != name.size() || candidate.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int descriptor = ::open(entry->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        struct stat status = {};
        // Held by a render that is running: its own.
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink(entry->path().c_str()) == 0)
        {
            char size[32];
            std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(status.st_size) / 1e6);
            removed.push_back(inQuotes(entry->path().string()) + " (" + size + ")");
        }
        ::close(descriptor);
    }
    return removed;
}

std::string temporaryNamePattern(const std::string& fileName, std::size_t nameLimit)
{
    const std::string prefix = ".";
    const std::string suffix = ".part-XXXXXX";
    std::string kept = fileName;
    const std::size_t room =
        nameLimit > prefix.size() + suffix.size() + 1 ? nameLimit - prefix.size() - suffix.size() : 1;
    if (kept.size() > room)
    {
        std::size_t cut = room;
        // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while (cut > 1 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
            --cut;
        kept.resize(cut);
    }
    return prefix + kept + suffix;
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

std::string outputProblem(const std::string& path, const std::string& inputPath, bool force)
{
    std::error_code error;
    if (path.empty())
        return "OUT is empty";
    // IN by device and inode, so that a redirection (`< IN`, `>> IN`) is seen as well as a name.
    struct stat input = {};
    const bool inputKnown = inputPath == standardStream ? ::fstat(STDIN_FILENO, &input) == 0
                                                        : ::stat(inputPath.c_str(), &input) == 0;
    const auto isInput = [&](const struct stat& output)
    {
        return inputKnown && S_ISREG(output.st_mode) && output.st_dev == input.st_dev &&
               output.st_ino == input.st_ino;
    };
    const std::string inputName = inputPath == standardStream ? "standard input" : inQuotes(inputPath);
    if (path == standardStream)
    {
        struct stat output = {};
        if (::fstat(audioOutputDescriptor, &output) == 0 && isInput(output))
            return inputName + ": input file is output file";
        return {};
    }
    const fs::path target(resolveLinks(path));
    const auto type = fs::status(target, error).type();
    if (type == fs::file_type::directory)
        return inQuotes(path) + " is a folder";
    if (isStreamType(type))
        return {};
    struct stat output = {};
    const bool exists = ::stat(target.c_str(), &output) == 0;
    if (exists && isInput(output))
        return "OUT " + inQuotes(path) + " is the same file as IN";
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error))
        return "cannot write " + inQuotes(path) + ": the folder " + inQuotes(folder.string()) +
               " does not exist";
    if (::access(folder.c_str(), W_OK) != 0)
        return "cannot write " + inQuotes(path) + ": " + errnoText();
    // The folder's permission would let the file be replaced; its own says whether it should be.
    if (exists && !force && ((output.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        return "OUT " + inQuotes(path) + " is read-only; --force replaces it";
    return {};
}
} // namespace dovrik::render
