// The guard between the host and the framework's VST 2.4 wrapper. The host sees the wrapper's own
// effect, but every call it makes through that effect's function pointers reaches the guard first,
// which refuses what the wrapper cannot take (null buffers, unterminated or invalid UTF-8 text,
// absurd sample rates, speaker counts or scale factors), gives the wrapper audio pointers it can
// handle, and hands the host's bypass switch to the audio thread. Calls a well-behaved host makes
// reach the wrapper unchanged, so their results keep every bit.
//
// An ordinary single-precision call (every pointer valid and distinct, resumed, the wrapper's first
// call since its resume behind it) does not go through the wrapper at all: unless the host bypasses
// the plug-in, which passes the input to the output as the wrapper does, the guard runs the
// processor's block processing from the host's inputs into its outputs, which gives the bits of the
// wrapper's copy of the input to the output followed by the processing in place. The wrapper's per-call work
// that this leaves out is its callback lock, which nothing of the plug-in's takes (the processor
// never suspends itself), and its query of the host's play head, which nothing reads.
#pragma once

namespace dovrik
{
// The processor's block processing of numChannels runs of frames samples, from the inputs into the
// outputs (each output its own input or overlapping none), with the bits of the same processing in
// place on a copy of the inputs, and with flush-to-zero set for the call. Audio thread; never
// allocates, locks or waits.
struct DirectProcessing
{
    void* processor = nullptr;
    void (*process)(void* processor, const float* const* inputs, float* const* outputs, int frames) = nullptr;
    int numChannels = 0;
};

// Takes over an effect that the framework's entry function returned and returns it (null stays
// null). The effect is passed untyped because the wrapper's translation unit sees the interface's
// types inside a namespace of its own. Without a processor in direct, every call goes through the
// wrapper. Called on the thread that loads the plug-in.
void* installEntryGuard(void* effect, DirectProcessing direct = {});

// The direct processing of the processor that the deliverable's factory last made on this thread;
// handed out once, then empty until the factory makes another. Defined by the deliverable.
DirectProcessing takeCreatedProcessing();
} // namespace dovrik
