// How much of what a host claims to hand over in one call every format reads: the counts of
// parameter-change lists, points and events come from the host and may be anything up to 2^32 - 1,
// so each format reads at most these many and ignores the rest, and one call's work stays bounded
// whatever the count says. The plug-in has six parameters: a host that sends more changes than
// this in one block is not automating them.
#pragma once

#include <cstdint>

namespace dovrik::host_limits
{
// Parameter-change lists read in one block (a VST3 block's queues, one per parameter changed).
inline constexpr int maxChangeLists = 32;
// Points read of each list, from its end (the framework's VST3 wrapper takes a queue's last point).
inline constexpr int maxPointsPerList = 64;
// Events read in one call of a format that hands every change over in one list (CLAP's input
// events, in process and in a parameter flush): as many as the lists and points above allow.
inline constexpr std::uint32_t maxEventsPerCall = maxChangeLists * maxPointsPerList;
} // namespace dovrik::host_limits
