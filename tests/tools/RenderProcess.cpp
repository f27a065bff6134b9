#include "RenderProcess.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace render_test
{
namespace
{
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
} // namespace

std::vector<std::string> RunResult::errLines() const
{
    return splitLines(err);
}
std::vector<std::string> RunResult::outLines() const
{
    return splitLines(out);
}

std::string renderBinary()
{
    // Another build of the renderer to run the tests against, an earlier one say, to see a new test
    // fail there first.
    if (const char* other = std::getenv("DOVRIK_RENDER_UNDER_TEST"); other != nullptr && *other != '\0')
        return other;
    return DOVRIK_RENDER_BINARY;
}

RunResult runRender(const std::vector<std::string>& arguments, const RunSettings& settings)
{
    const auto& extraEnvironment = settings.environment;
    const bool stderrOnTerminal = settings.stderrOnTerminal;
    const ScratchFolder capture;
    const ScratchFolder workingFolder;
    const std::string outPath = settings.stdoutPath.empty() ? capture.path("stdout") : settings.stdoutPath;
    const std::string errPath = capture.path("stderr");

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable = *entry;
        const auto name = variable.substr(0, variable.find('=') + 1);
        const bool replaced =
            std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                        [&](const std::string& extra) { return extra.rfind(name, 0) == 0; });
        if (!replaced)
            environment.push_back(variable);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    std::vector<std::string> argumentList{settings.binary.empty() ? renderBinary() : settings.binary};
    argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argumentList)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, settings.stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | (settings.stdoutPath.empty() ? O_TRUNC : O_APPEND),
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.path("").c_str());
    int terminal = -1;
    int terminalSide = -1;
    if (stderrOnTerminal)
    {
        if (openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        fcntl(terminal, F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, terminalSide, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, terminalSide);
    }
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child inherits the limit at its start; this process gets its own back at once.
    rlimit previousLimit{};
    getrlimit(RLIMIT_FSIZE, &previousLimit);
    if (settings.fileSizeLimitBytes > 0)
    {
        rlimit limit = previousLimit;
        limit.rlim_cur = static_cast<rlim_t>(settings.fileSizeLimitBytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (settings.fileSizeLimitBytes > 0)
        setrlimit(RLIMIT_FSIZE, &previousLimit);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argumentList[0]);
    if (settings.whileRunning)
        settings.whileRunning(child);

    std::string terminalText;
    if (stderrOnTerminal)
    {
        // Read while the child runs so it never blocks on a full terminal; EIO once its side is closed.
        ::close(terminalSide);
        char buffer[4096];
        for (;;)
        {
            const auto got = ::read(terminal, buffer, sizeof buffer);
            if (got > 0)
                terminalText.append(buffer, static_cast<std::size_t>(got));
            else if (got < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        ::close(terminal);
    }

    int status = 0;
    rusage usage{};
    // wait4 reports this child's own peak memory, not the largest of all children so far.
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            throw std::runtime_error("lost track of " + argumentList[0]);

    RunResult result;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = settings.stdoutPath.empty() ? readAll(outPath) : std::string();
    result.err = stderrOnTerminal ? terminalText : readAll(errPath);
    result.maxRssKilobytes = usage.ru_maxrss;
    const auto left = workingFolder.entries();
    if (!left.empty())
        ADD_FAILURE() << argumentList[0] << " left '" << left.front() << "' (and " << left.size() - 1
                      << " more) in its working folder";
    return result;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dovrik-render-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder");
    root = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string ScratchFolder::path(const std::string& name) const
{
    return root + "/" + name;
}

std::vector<std::string> ScratchFolder::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void expectContains(const std::string& text, const std::string& part)
{
    EXPECT_NE(text.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << text;
}
} // namespace render_test
