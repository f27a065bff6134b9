// The guard between the host and the framework's VST 2.4 wrapper. The host sees the wrapper's own
// effect, but every call it makes through that effect's function pointers reaches the guard first,
// which refuses what the wrapper cannot take (null buffers, unterminated or invalid UTF-8 text,
// absurd sample rates, speaker counts or scale factors), gives the wrapper audio pointers it can
// handle, and hands the host's bypass switch to the audio thread. Calls a well-behaved host makes
// reach the wrapper unchanged, so their results keep every bit.
#pragma once

namespace dovrik
{
// Takes over an effect that the framework's entry function returned and returns it (null stays
// null). The effect is passed untyped because the wrapper's translation unit sees the interface's
// types inside a namespace of its own. Called on the thread that loads the plug-in.
void* installEntryGuard(void* effect);
} // namespace dovrik
