// Runs the built dovrik-render as a separate process, as a user would, and collects its exit status,
// output, error text and peak memory. The child runs in an empty folder of its own, so that nothing
// it writes by a relative name can land in the source or build tree; a run that leaves anything
// there fails the test that made it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace render_test
{
struct RunResult
{
    int exitStatus = -1; // -1 when it ended by a signal
    int signal = 0;
    std::string out; // stdout
    std::string err; // stderr
    long maxRssKilobytes = 0;

    std::vector<std::string> errLines() const;
    std::vector<std::string> outLines() const;
};

struct RunSettings
{
    // NAME=VALUE, added to (or replacing) this process's environment.
    std::vector<std::string> environment;
    // The child's stderr is a pseudo-terminal, as in an interactive shell.
    bool stderrOnTerminal = false;
    std::string stdinPath = "/dev/null";
    // Where the child's stdout goes, opened for appending (as `>> FILE`); empty: captured in out.
    std::string stdoutPath;
    std::string binary;          // empty: the built dovrik-render
    long fileSizeLimitBytes = 0; // RLIMIT_FSIZE for the child; 0: none
    // Called with the child's pid once it runs, before it is waited for.
    std::function<void(pid_t)> whileRunning;
};

RunResult runRender(const std::vector<std::string>& arguments, const RunSettings& settings);
inline RunResult runRender(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extraEnvironment = {},
                           bool stderrOnTerminal = false)
{
    RunSettings settings;
    settings.environment = extraEnvironment;
    settings.stderrOnTerminal = stderrOnTerminal;
    return runRender(arguments, settings);
}

// The path of the built dovrik-render.
std::string renderBinary();

// A fresh, empty folder for one test; removed when the object goes.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path(const std::string& name) const;
    // Every file in the folder, names only, sorted: shows what a failed render left behind.
    std::vector<std::string> entries() const;

private:
    std::string root;
};
// A test failure unless `part` stands somewhere in `text`, which it shows.
void expectContains(const std::string& text, const std::string& part);
} // namespace render_test
