// Saved states as the guard checks them before the wrapper sees one: the host's stream read whole
// (within a bound), the wrapper's framing around the processor's chunk checked, and the chunk read
// by the processor's strict reader. A state that passes is handed to the wrapper from memory.
#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The interface's classes have no virtual destructors: objects are deleted through release(),
// by the class that made them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dovrik::vst3::guard
{
using namespace Steinberg;

// Saved states are a few hundred bytes; longer streams are not read.
inline constexpr std::size_t largestState = 1 << 20;

// A saved state held in memory, read by the wrapper as from the host's stream.
class StateStream final : public IBStream, public ISizeableStream
{
public:
    StateStream(const std::uint8_t* data, std::size_t size) : bytes(data), length(size) {}

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override;
    // Lives on the stack of the call that made it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write(void*, int32, int32* numBytesWritten) override;
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell(int64* pos) override;
    tresult PLUGIN_API getStreamSize(int64& size) override;
    tresult PLUGIN_API setStreamSize(int64) override { return kResultFalse; }

private:
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position = 0;
};

// Reads the host's stream from its start, as the wrapper would, into bytes: at most largestState,
// trusting no count the stream reports beyond what was asked. False when the stream cannot seek
// to its start, reads nothing, or is longer than that.
bool readHostStream(IBStream& stream, std::vector<std::uint8_t>& bytes);

// Whether bytes are a state as the wrapper writes it: the processor's chunk, whole by the strict
// reader's measure, then the wrapper's trailer (a 64-bit zero, its private data, their 64-bit size
// and its marker), which must fit inside the state. Anything else is refused before the wrapper
// reads it: the wrapper takes the trailer's size as it finds it, and would answer any state it
// read as loaded.
bool wholeState(const std::vector<std::uint8_t>& bytes);
} // namespace dovrik::vst3::guard

#pragma GCC diagnostic pop
