// Audio files through libsndfile: an input read in blocks of interleaved frames (a file or standard
// input), and an output that is written under a temporary name beside its target and renamed over it
// only when complete, so a failed render never leaves a partial file at the target. An OUT that is a
// character device, a FIFO, a socket or standard output is written directly, as a stream; a symbolic
// link is followed to the file it names, and the link stays. The choice of OUT's format and what
// follows from it (dither step, lossy or not, what the linked libsndfile can write) is in
// AudioFormats.cpp.
#pragma once

#include "Options.h"

#include <sndfile.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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
    // "-" is standard input; when that is a pipe, it is first copied into an unnamed temporary file,
    // since most formats need to seek while they are read.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int channels() const { return info.channels; }
    int sampleRate() const { return info.samplerate; }
    int format() const { return info.format; }
    std::int64_t frames() const { return info.frames; } // may be unknown (0 or less) for streams
    bool isAiffC() const { return aifc; }

    // Reads up to maxFrames interleaved frames; returns how many, 0 at the end. Throws on a read error.
    int read(float* interleaved, int maxFrames);

    // How many frames the file's header announces, when it says (a WAV or AIFF data chunk longer than
    // the file, a FLAC stream length); 0 when it does not. More than frameRead() at the end means the
    // file was cut short.
    std::int64_t announcedFrames() const { return announced; }
    std::int64_t framesRead() const { return readSoFar; }
    // "'in.wav'" or "standard input", for messages.
    std::string displayName() const;

    SNDFILE* handle() const { return file; }

private:
    std::string path;
    SF_INFO info{};
    SNDFILE* file = nullptr;
    std::int64_t announced = 0;
    std::int64_t readSoFar = 0;
    bool aifc = false;
};

class OutputFile
{
public:
    // Creates the temporary file beside path (or opens the device, FIFO, socket or standard output).
    // quality is 0..10 for the lossy formats (below 0: their default) and ignored by the others.
    // Throws FileError when it cannot be created or libsndfile cannot write this format with this
    // rate and channel count.
    // expectedFrames (0 or less: unknown) decides whether a WAV OUT may outgrow the 4 GiB its 32-bit
    // sizes can declare: then it is written as RF64, and turned back into the WAV asked for at
    // commit() when it stayed below. An AIFF that would outgrow them is refused here, before any
    // audio is written.
    OutputFile(const std::string& path, int format, int sampleRate, int channels, double quality = -1.0,
               std::int64_t expectedFrames = 0);
    // Removes the temporary file unless commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Title, artist, comment and the like, and the speaker layout when the channel count is IN's;
    // only what the input has.
    void copyTextsFrom(const InputFile& input);
    // Writes n interleaved frames. Samples beyond full scale are clipped in integer formats.
    void write(const float* interleaved, int n);
    // Finishes the file and renames it over the target. Throws FileError when the container's size
    // limit was passed (a file of 32-bit sizes that would declare more than they hold).
    void commit();
    // The format written, known after commit(): RF64 in place of WAV when OUT outgrew it.
    int writtenFormat() const { return formatWritten; }

    const std::string& temporaryPath() const { return temporary; }
    // Hidden files of the same OUT that an earlier render left (one killed, or a crashed machine),
    // removed when the file was made: "'dir/.out.wav.part-a1B2c3' (175.2 MB)". The temporary file
    // is locked (flock) while it exists, so one that can be locked belongs to no running render.
    const std::vector<std::string>& leftoversRemoved() const { return leftovers; }
    // True when OUT is written directly (device, FIFO, socket, standard output): no temporary file.
    bool streams() const { return direct; }

    // Where libsndfile's writes go when the target can seek: every byte is checked here, because
    // some encoders (MP3) ignore a failed write and their file would end short without a word.
    struct CheckedSink
    {
        int descriptor = -1;
        int failure = 0;      // errno of the first failed write or seek; 0: none
        std::int64_t end = 0; // the furthest byte written
    };

private:
    void open(const std::string& path, int format, int sampleRate, int channels);
    void openStream(int descriptor, int format, int sampleRate, int channels);
    void openChecked(int descriptor, const SF_INFO& info);
    void planSize(SF_INFO& info);
    FileError sizeError(const std::string& what) const;
    void throwIfWriteFailed(const char* verb);
    void discard();

    std::string target; // symbolic links resolved
    std::string shownName;
    std::string temporary;
    std::vector<std::string> leftovers;
    SNDFILE* file = nullptr;
    int streamDescriptor = -1; // direct output only
    int spoolDescriptor = -1;  // a stream in a format that is written whole, then copied
    int fileDescriptor = -1;   // the temporary file
    CheckedSink sink;
    int formatWritten = 0;
    std::int64_t expected = 0;
    int channelCount = 0;
    // The largest RIFF or FORM size this OUT may declare; 0: the container has 64-bit sizes (or none).
    std::uint64_t declaredLimit = 0;
    bool rf64InPlaceOfWav = false; // written as RF64; made the WAV asked for at commit when it fits
    int askedFormat = 0;           // the WAV or extensible WAV that was asked for
    bool direct = false;
    bool committed = false;
};

// An unnamed file in $TMPDIR (or /tmp), gone when closed; purpose names it in the error.
int unnamedTemporaryFile(const std::string& purpose);

// When OUT is "-": keeps the real standard output for the audio alone and points file descriptor 1 at
// standard error, so that nothing else (our lines, a plug-in's chatter) can get into the stream.
// Main thread, before anything is printed.
void reserveStandardOutputForAudio();

inline int majorOf(int format)
{
    return format & SF_FORMAT_TYPEMASK;
}
inline int subtypeOf(int format)
{
    return format & SF_FORMAT_SUBMASK;
}
// Whether libsndfile can write this format at this rate and channel count.
bool formatWritable(int format, int sampleRate, int channels);

// True for the integer PCM encodings, whose output clips at full scale.
bool isIntegerPcm(int format);
// The size of one step of an integer encoding of 16 bits or less at full scale 1.0, as libsndfile
// converts floats to it (1/32768 for 16-bit): what dither is measured in. 0 for encodings of 24 bits
// and more, and for float and the compressed encodings that take float input.
double ditherStep(int format);
// True for the lossy encodings that --quality sets: Vorbis, Opus, MP3.
bool isLossy(int format);

// Why the linked libsndfile cannot write this format, or empty when it can: MP3 and Opus arrived in
// libsndfile 1.1 and need it built with their encoders.
std::string capabilityProblem(int format);

// The format OUT gets: the one chosen by --format, else the one OUT's extension names (.wav, .aif,
// .aiff, .flac, .ogg, .oga), else IN's. The input's encoding (subtype) is kept when the container takes
// it, otherwise 16- or 24-bit PCM by the input's resolution (Vorbis for Ogg). Throws FileError when
// libsndfile cannot write the result at this rate and channel count.
// --bits and --encoding (sample) choose the encoding of an uncompressed or FLAC OUT instead; a lossy
// OUT refuses them (UsageError). "out.wav" keeps an RF64, Wave64 or extensible WAV IN as it is
// (--format wav asks for a plain WAV). An
// Opus or MP3 OUT at a rate it cannot hold is refused with a hint at --rate.
int chooseOutputFormat(int inputFormat, FormatChoice choice, const std::string& outputPath, int sampleRate,
                       int channels, SampleFormat sample = {});
// WAV, WAVE_FORMAT_EXTENSIBLE, RF64 or Wave64.
bool isWavFamily(int major);

// The largest size a RIFF or FORM header can declare: 2^32 - 1. The tests lower it (never raise it)
// with the environment variable DOVRIK_RENDER_TEST_SIZE_LIMIT, so that a file of a few kilobytes
// crosses it.
std::uint64_t declaredSizeLimit();

// Turns the RF64 file on descriptor into a RIFF WAV where its RIFF size fits within limit (and its
// data size is not 0xFFFFFFFF, which readers take for "unknown"): "RF64" becomes "RIFF", the ds64
// chunk a JUNK chunk, and the sizes 32-bit. plain also turns an extensible fmt chunk into a plain
// one (followed by JUNK of the same length). Returns whether it did; the file is unchanged when not.
bool downgradeRf64(int descriptor, std::uint64_t limit, bool plain);

// "WAV, 16-bit PCM", as libsndfile names the parts.
std::string describeFormat(int format);

// Why path cannot be written as OUT, or empty when it can: its folder must exist and be writable,
// and it must not be IN itself (by any spelling or link) nor a folder; an existing file without
// write permission is replaced only when force is set. A device, FIFO or socket (or a link to one)
// only has to exist; "-" is standard output, which must not be IN's file (as with `>> IN`).
std::string outputProblem(const std::string& path, const std::string& inputPath, bool force = false);

// The hidden name a file OUT is written under until it is complete, before mkstemp fills in the
// Xs: ".NAME.part-XXXXXX", with NAME shortened (at a character boundary) where the whole would be
// longer than the folder allows (nameLimit bytes).
std::string temporaryNamePattern(const std::string& fileName, std::size_t nameLimit);
// Removes the files that match the pattern (a path ending in the Xs mkstemp fills in) and that no
// process holds a lock on; returns them, quoted, with their sizes.
std::vector<std::string> removeLeftovers(const std::string& pattern);
} // namespace dovrik::render
