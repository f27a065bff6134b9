// The compressors Linux users pick instead, where their Debian packages are installed, run through
// the same host on the same signal and block size as ours. Only their binaries are loaded; each runs
// with its own default settings.

#include "Benchmarks.h"
#include "PluginRig.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace dovrik_bench
{

namespace
{

struct Peer
{
    const char* name;
    const char* file; // relative to one of the plug-in folders
};

// The plain (single-band, no side-chain) compressors of lsp-plugins-vst, zam-plugins and
// iem-plugin-suite-vst.
constexpr Peer peers[] = {
    {"lsp_compressor_stereo", "lsp-plugins/compressor-stereo.so"},
    {"lsp_compressor_mono", "lsp-plugins/compressor-mono.so"},
    {"zam_compx2", "ZamCompX2-vst.so"},
    {"zam_comp", "ZamComp-vst.so"},
    {"iem_omnicompressor", "libOmniCompressor.so"},
};

// $VST_PATH (colon-separated) first, then where Debian installs VST 2.4 plug-ins.
std::vector<std::filesystem::path> pluginFolders()
{
    std::vector<std::filesystem::path> folders;
    if (const char* vstPath = std::getenv("VST_PATH"))
    {
        std::stringstream list(vstPath);
        for (std::string folder; std::getline(list, folder, ':');)
            if (!folder.empty())
                folders.emplace_back(folder);
    }
    for (const char* folder : {"/usr/lib/vst", "/usr/local/lib/vst", "/usr/lib/lxvst",
                               "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst"})
        folders.emplace_back(folder);
    return folders;
}

std::optional<std::string> locate(const Peer& peer)
{
    std::error_code ignored;
    for (const auto& folder : pluginFolders())
        if (const auto candidate = folder / peer.file; std::filesystem::exists(candidate, ignored))
            return candidate.string();
    return std::nullopt;
}

} // namespace

void registerPeerBenchmarks(const RunSettings& settings)
{
    constexpr int frames = 512;
    for (const Peer& peer : peers)
    {
        const auto path = locate(peer);
        if (!path)
            continue;
        for (const SignalKind kind : {SignalKind::loud, SignalKind::silence})
        {
            const std::string name = std::string("peer/") + peer.name +
                                     (kind == SignalKind::loud ? "/loud/" : "/silence/") +
                                     std::to_string(frames);
            registerFrames(name, frames, settings,
                           [path = *path, kind](benchmark::State& state)
                           { runRig(state, path, frames, kind); });
        }
    }
}

} // namespace dovrik_bench
