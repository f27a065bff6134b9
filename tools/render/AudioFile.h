// Audio files through libsndfile: an input read in blocks of interleaved frames, and an output that
// is written under a temporary name beside its target and renamed over it only when complete, so a
// failed render never leaves a partial file at the target.
#pragma once

#include "Options.h"

#include <sndfile.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dovrik::render
{
// A file that cannot be read, written or understood; main reports it with exit status 1.
struct FileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class InputFile
{
public:
    // Throws FileError when the file is missing, unreadable or in a format libsndfile cannot read.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int channels() const { return info.channels; }
    int sampleRate() const { return info.samplerate; }
    int format() const { return info.format; }
    std::int64_t frames() const { return info.frames; } // may be unknown (0 or less) for streams

    // Reads up to maxFrames interleaved frames; returns how many, 0 at the end. Throws on a read error.
    int read(float* interleaved, int maxFrames);

    SNDFILE* handle() const { return file; }

private:
    std::string path;
    SF_INFO info{};
    SNDFILE* file = nullptr;
};

class OutputFile
{
public:
    // Creates the temporary file beside path. Throws FileError when it cannot be created or libsndfile
    // cannot write this format with this rate and channel count.
    OutputFile(const std::string& path, int format, int sampleRate, int channels);
    // Removes the temporary file unless commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Title, artist, comment and the like; only what the input has.
    void copyTextsFrom(const InputFile& input);
    // Writes n interleaved frames. Samples beyond full scale are clipped in integer formats.
    void write(const float* interleaved, int n);
    // Finishes the file and renames it over the target.
    void commit();

    const std::string& temporaryPath() const { return temporary; }

private:
    void discard();

    std::string target;
    std::string temporary;
    SNDFILE* file = nullptr;
    bool committed = false;
};

// The format OUT gets: the one chosen by --format, else the one OUT's extension names (.wav, .aif,
// .aiff, .flac, .ogg, .oga), else IN's. The input's encoding (subtype) is kept when the container takes
// it, otherwise 16- or 24-bit PCM by the input's resolution (Vorbis for Ogg). Throws FileError when
// libsndfile cannot write the result at this rate and channel count.
int chooseOutputFormat(int inputFormat, FormatChoice choice, const std::string& outputPath, int sampleRate,
                       int channels);

// "WAV, 16-bit PCM", as libsndfile names the parts.
std::string describeFormat(int format);

// Why path cannot be written as OUT, or empty when it can: its folder must exist and be writable,
// and it must not be IN itself (by any spelling or link) nor a folder.
std::string outputProblem(const std::string& path, const std::string& inputPath);
} // namespace dovrik::render
