// The deliverable a binary is built as, chosen in this one place from DOVRIK_CHANNELS, which each
// deliverable's build defines: 2 for Dovrik Compressor Stereo, 1 for Dovrik Compressor Mono.
#pragma once

#include "Identity.h"

#if !defined(DOVRIK_CHANNELS) || (DOVRIK_CHANNELS != 1 && DOVRIK_CHANNELS != 2)
#error "DOVRIK_CHANNELS must be 1 or 2"
#endif

namespace dovrik
{
inline constexpr const Identity& deliverable = DOVRIK_CHANNELS == 2 ? stereoIdentity : monoIdentity;
inline constexpr bool buildsStereo = DOVRIK_CHANNELS == 2;
} // namespace dovrik
