/*
 * Finds, reads and writes the settings file. The core makes and checks the bytes; the code here
 * moves them, bounding what it reads and replacing the old file only once a new one is complete.
 */
#include "Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace dovrik::jack
{
std::string userSettingsPath(const std::string& clientName)
{
    std::filesystem::path base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        base = config;
    else
    {
        const char* home = std::getenv("HOME");
        // With HOME=/home/u and client "a/b" the result is
        // /home/u/.config/dovrik-compressor/jack/a_b.state.
        base = std::filesystem::path(home != nullptr ? home : ".") / ".config";
    }
    std::string file = clientName;
    for (auto& c : file)
        if (c == '/')
            c = '_';
    return (base / "dovrik-compressor" / "jack" / (file + ".state")).string();
}

bool loadSettings(PluginCore& core, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> bytes;
    // More than any chunk the reader takes is refused without reading it all.
    bytes.resize(maxStateBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short file sets the stream's fail bit, but gcount() still tells the bytes read: 300 bytes
    // leave a vector of 300.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return core.loadState(bytes.data(), bytes.size());
}

bool saveSettings(const PluginCore& core, const std::string& path, std::string& message)
{
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    const auto chunk = core.saveState();
    // In the target's own folder, since rename() cannot cross file systems; the process id keeps
    // two running programs off each other's file.
    const std::string temporary = path + ".new" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // Closed before the test, so an error in flushing the last bytes counts too.
        out.close();
        if (!out)
        {
            std::filesystem::remove(temporary, error);
            message = "cannot write the settings to " + path;
            return false;
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error)
    {
        std::filesystem::remove(temporary, error);
        message = "cannot write the settings to " + path;
        return false;
    }
    return true;
}
} // namespace dovrik::jack
