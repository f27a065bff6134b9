#include "Vst3State.h"

#include "SavedState.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dovrik::vst3::guard
{
namespace
{
// The marker at the very end of the wrapper's trailer.
constexpr char privateDataMarker[] = "JUCEPrivateData";
constexpr std::size_t markerLength = sizeof privateDataMarker - 1;

std::uint64_t littleEndian64(const std::uint8_t* at)
{
    std::uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap64(value);
    return value;
}
} // namespace

tresult PLUGIN_API StateStream::queryInterface(const TUID targetIid, void** obj)
{
    if (FUnknownPrivate::iidEqual(targetIid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(targetIid, IBStream::iid))
        *obj = static_cast<IBStream*>(this);
    else if (FUnknownPrivate::iidEqual(targetIid, ISizeableStream::iid))
        *obj = static_cast<ISizeableStream*>(this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}

tresult PLUGIN_API StateStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    const std::size_t n = buffer == nullptr || numBytes <= 0
                              ? 0
                              : std::min<std::size_t>(static_cast<std::size_t>(numBytes), length - position);
    if (n > 0)
        std::memcpy(buffer, bytes + position, n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult PLUGIN_API StateStream::write(void*, int32, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr)
        *numBytesWritten = 0;
    return kResultFalse;
}

tresult PLUGIN_API StateStream::seek(int64 pos, int32 mode, int64* result)
{
    const int64 base = mode == kIBSeekCur   ? static_cast<int64>(position)
                       : mode == kIBSeekEnd ? static_cast<int64>(length)
                                            : 0;
    if (pos < -base || pos > static_cast<int64>(length) - base)
        return kResultFalse;
    position = static_cast<std::size_t>(base + pos);
    if (result != nullptr)
        *result = static_cast<int64>(position);
    return kResultOk;
}

tresult PLUGIN_API StateStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

tresult PLUGIN_API StateStream::getStreamSize(int64& size)
{
    size = static_cast<int64>(length);
    return kResultOk;
}

bool readHostStream(IBStream& stream, std::vector<std::uint8_t>& bytes)
{
    if (stream.seek(0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return false;
    constexpr int32 piece = 4096;
    std::array<std::uint8_t, piece> buffer{};
    for (;;)
    {
        int32 got = 0;
        const tresult status = stream.read(buffer.data(), piece, &got);
        if (got <= 0 || got > piece)
            break;
        if (bytes.size() + static_cast<std::size_t>(got) > largestState)
            return false;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
        if (status != kResultTrue)
            break;
    }
    return !bytes.empty();
}

bool wholeState(const std::vector<std::uint8_t>& bytes)
{
    constexpr std::size_t word = sizeof(std::uint64_t);
    const std::size_t size = bytes.size();
    if (size < markerLength + 2 * word ||
        std::memcmp(bytes.data() + size - markerLength, privateDataMarker, markerLength) != 0)
        return false;
    const std::uint64_t privateSize = littleEndian64(bytes.data() + size - markerLength - word);
    const std::size_t trailerFixed = markerLength + 2 * word;
    if (privateSize > size - trailerFixed)
        return false;
    const std::size_t chunkSize = size - trailerFixed - static_cast<std::size_t>(privateSize);
    if (littleEndian64(bytes.data() + chunkSize) != 0 ||
        chunkSize > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    return dovrik::readState(bytes.data(), static_cast<int>(chunkSize), SavedState{}).has_value();
}
} // namespace dovrik::vst3::guard
