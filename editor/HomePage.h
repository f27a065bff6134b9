// The product's home page: the target and the tooltip of the editor's link.
#pragma once

namespace dovrik
{
inline constexpr const char* homePageUrl = "https://dovrik.audio/compressor";
}
