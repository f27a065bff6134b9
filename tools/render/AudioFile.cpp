#include "AudioFile.h"

#include "SignalCleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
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

int majorOf(int format)
{
    return format & SF_FORMAT_TYPEMASK;
}
int subtypeOf(int format)
{
    return format & SF_FORMAT_SUBMASK;
}

int majorFromExtension(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".wav")
        return SF_FORMAT_WAV;
    if (extension == ".aif" || extension == ".aiff")
        return SF_FORMAT_AIFF;
    if (extension == ".flac")
        return SF_FORMAT_FLAC;
    if (extension == ".ogg" || extension == ".oga")
        return SF_FORMAT_OGG;
    return 0;
}

int majorFromChoice(FormatChoice choice)
{
    switch (choice)
    {
    case FormatChoice::wav:
        return SF_FORMAT_WAV;
    case FormatChoice::aiff:
        return SF_FORMAT_AIFF;
    case FormatChoice::flac:
        return SF_FORMAT_FLAC;
    case FormatChoice::ogg:
        return SF_FORMAT_OGG;
    case FormatChoice::keep:
        break;
    }
    return 0;
}

bool writable(int format, int sampleRate, int channels)
{
    SF_INFO info{};
    info.format = format;
    info.samplerate = sampleRate;
    info.channels = channels;
    return sf_format_check(&info) != 0;
}

bool highResolution(int subtype)
{
    return subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_FLOAT ||
           subtype == SF_FORMAT_DOUBLE;
}

std::string errnoText()
{
    return std::strerror(errno);
}
} // namespace

InputFile::InputFile(const std::string& pathToRead) : path(pathToRead)
{
    std::error_code error;
    const auto status = fs::status(path, error);
    if (!fs::exists(status))
        throw FileError("cannot open " + inQuotes(path) + ": no such file");
    if (fs::is_directory(status))
        throw FileError("cannot read " + inQuotes(path) + ": it is a folder");

    // Opening it ourselves first tells an unreadable file from one in an unknown format.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw FileError("cannot read " + inQuotes(path) + ": " + errnoText());

    file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (file == nullptr)
    {
        const std::string reason = sf_strerror(nullptr);
        throw FileError(inQuotes(path) + " is not in an audio format dovrik-render can read (" + reason +
                        ")");
    }
    if (info.channels < 1 || info.samplerate < 1)
    {
        sf_close(file);
        file = nullptr;
        throw FileError(inQuotes(path) + " has no audio channels or no sample rate");
    }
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
        throw FileError("cannot read " + inQuotes(path) + ": " + sf_strerror(file));
    return static_cast<int>(got);
}

OutputFile::OutputFile(const std::string& path, int format, int sampleRate, int channels) : target(path)
{
    if (!writable(format, sampleRate, channels))
        throw FileError("cannot write " + describeFormat(format) + " with " + std::to_string(channels) +
                        " channels at " + std::to_string(sampleRate) + " Hz");

    const fs::path targetPath(path);
    const fs::path folder = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
    std::string hiddenName = ".";
    hiddenName += targetPath.filename().string();
    hiddenName += ".part-XXXXXX";
    const std::string pattern = (folder / hiddenName).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        throw FileError("cannot create a file beside " + inQuotes(path) + ": " + errnoText());
    temporary = name.data();
    SignalCleanup::removeOnSignal(temporary);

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
        throw FileError("cannot write " + inQuotes(path) + ": " + reason);
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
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
        throw FileError("cannot write " + inQuotes(target) + ": " + sf_strerror(file));
}

void OutputFile::commit()
{
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0)
        throw FileError("cannot finish " + inQuotes(target) + ": " + sf_error_number(closed));
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw FileError("cannot rename the finished file to " + inQuotes(target) + ": " + errnoText());
    SignalCleanup::forget();
    committed = true;
}

int chooseOutputFormat(int inputFormat, FormatChoice choice, const std::string& outputPath, int sampleRate,
                       int channels)
{
    int major = majorFromChoice(choice);
    if (major == 0)
        major = majorFromExtension(outputPath);
    if (major == 0 || major == majorOf(inputFormat))
    {
        if (writable(inputFormat, sampleRate, channels))
            return inputFormat;
        major = majorOf(inputFormat);
    }

    const int subtype = subtypeOf(inputFormat);
    if (writable(major | subtype, sampleRate, channels))
        return major | subtype;

    int fallback = SF_FORMAT_PCM_16;
    if (major == SF_FORMAT_OGG)
        fallback = SF_FORMAT_VORBIS;
    else if (highResolution(subtype))
        fallback = SF_FORMAT_PCM_24;
    if (writable(major | fallback, sampleRate, channels))
        return major | fallback;

    throw FileError("cannot write " + describeFormat(major | fallback) + " with " + std::to_string(channels) +
                    " channels at " + std::to_string(sampleRate) + " Hz");
}

std::string describeFormat(int format)
{
    SF_FORMAT_INFO major{};
    major.format = majorOf(format);
    SF_FORMAT_INFO subtype{};
    subtype.format = subtypeOf(format);
    const bool knowsMajor = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0;
    const bool knowsSubtype = sf_command(nullptr, SFC_GET_FORMAT_INFO, &subtype, sizeof subtype) == 0;
    std::string text = knowsMajor ? major.name : "an unknown format";
    if (knowsSubtype)
        text += std::string(", ") + subtype.name;
    return text;
}

std::string outputProblem(const std::string& path, const std::string& inputPath)
{
    std::error_code error;
    const fs::path target(path);
    if (path.empty())
        return "OUT is empty";
    if (fs::is_directory(target, error))
        return inQuotes(path) + " is a folder";
    if (fs::exists(target, error) && fs::equivalent(target, inputPath, error))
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
