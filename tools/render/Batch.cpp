#include "Batch.h"

#include "AudioFile.h"
#include "Mappings.h"
#include "Progress.h"
#include "RenderJob.h"
#include "SignalCleanup.h"
#include "Summary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace dovrik::render
{
namespace
{
std::string readBack(int descriptor)
{
    std::string text;
    ::lseek(descriptor, 0, SEEK_SET);
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return text;
}

std::string withoutTrailingNewline(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Each message line of a child names the file it is about, so that a batch's stderr can be read on
// its own: "dovrik-render: 'a.wav': the plug-in takes 2 input channels but IN has 6 ...".
std::string namingTheFile(const std::string& messages, const std::string& input)
{
    const std::string prefix = "dovrik-render: ";
    std::string named;
    std::size_t from = 0;
    while (from < messages.size())
    {
        std::size_t end = messages.find('\n', from);
        if (end == std::string::npos)
            end = messages.size();
        std::string line = messages.substr(from, end - from);
        if (line.rfind(prefix, 0) == 0 && line.find(input) == std::string::npos)
        {
            const std::size_t after = line.compare(prefix.size(), 9, "warning: ") == 0 ? 9
                                      : line.compare(prefix.size(), 6, "note: ") == 0  ? 6
                                                                                       : 0;
            line.insert(prefix.size() + after, "'" + input + "': ");
        }
        named += line + "\n";
        from = end + 1;
    }
    return named;
}

struct BatchJob
{
    std::string input;
    std::string output;
    int outFile = -1;
    int errFile = -1;
};

} // namespace

int runBatch(const Options& options)
{
    std::error_code error;
    fs::create_directories(options.outputDir, error);
    if (!fs::is_directory(options.outputDir, error))
        throw FileError("cannot make the folder '" + options.outputDir + "' for --output-dir");

    std::vector<BatchJob> jobs;
    std::map<std::string, std::string> claimed;
    for (const auto& input : options.inputs)
    {
        const fs::path in(input);
        const std::string extension =
            options.format != FormatChoice::keep ? extensionOf(options.format) : in.extension().string();
        const std::string output = (fs::path(options.outputDir) / (in.stem().string() + extension)).string();
        if (const auto [at, fresh] = claimed.emplace(output, input); !fresh)
            throw UsageError(at->second + " and " + input + " would both be written to " + output);
        jobs.push_back({input, output});
    }

    const bool terminal = ProgressBar::stderrIsTerminal() && options.verbosity != Verbosity::quiet;
    const auto start = std::chrono::steady_clock::now();
    std::map<pid_t, std::size_t> running;
    std::size_t next = 0;
    std::size_t finished = 0;
    int failed = 0;
    std::vector<std::string> jsonObjects(jobs.size());
    SignalCleanup::setInterruptMessage("dovrik-render: interrupted, batch not finished (" +
                                       plural(static_cast<int>(jobs.size()), "file") + ")");

    while (finished < jobs.size())
    {
        while (next < jobs.size() && static_cast<int>(running.size()) < options.jobs)
        {
            BatchJob& job = jobs[next];
            job.outFile = unnamedTemporaryFile("a render's messages");
            job.errFile = unnamedTemporaryFile("a render's messages");
            std::fflush(nullptr);
            const pid_t child = ::fork();
            if (child < 0)
                throw FileError(std::string("cannot start a render: ") + std::strerror(errno));
            if (child == 0)
            {
                SignalCleanup::startChild();
                ::dup2(job.outFile, STDOUT_FILENO);
                ::dup2(job.errFile, STDERR_FILENO);
                int status = 0;
                try
                {
                    renderFile(options, job.input, job.output, Console(options), false);
                }
                catch (...)
                {
                    status = exitStatusOf(std::current_exception());
                }
                std::cout.flush();
                std::cerr.flush();
                ::_exit(status);
            }
            SignalCleanup::forwardTo(child);
            running.emplace(child, next);
            ++next;
        }

        int status = 0;
        const pid_t child = ::waitpid(-1, &status, 0);
        if (child < 0)
        {
            if (errno == EINTR)
                continue;
            throw FileError(std::string("cannot wait for a render: ") + std::strerror(errno));
        }
        const auto found = running.find(child);
        if (found == running.end())
            continue;
        SignalCleanup::stopForwarding(child);
        const std::size_t index = found->second;
        running.erase(found);
        ++finished;
        BatchJob& job = jobs[index];
        const std::string out = readBack(job.outFile);
        std::string err = readBack(job.errFile);
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (WIFSIGNALED(status))
            err += "dovrik-render: the render of '" + job.input + "' ended by signal " +
                   std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")\n";
        if (!ok)
            ++failed;

        std::cerr << namingTheFile(err, job.input);
        if (options.json)
        {
            if (ok)
                jsonObjects[index] = withoutTrailingNewline(out);
            else
            {
                // The last line the child wrote is its error.
                std::string reason = withoutTrailingNewline(err);
                reason = reason.substr(reason.rfind('\n') + 1);
                if (reason.rfind("dovrik-render: ", 0) == 0)
                    reason = reason.substr(15);
                jsonObjects[index] = "{\"input\":" + jsonString(job.input) +
                                     ",\"output\":" + jsonString(job.output) +
                                     ",\"error\":" + jsonString(reason) + "}";
            }
        }
        // On a terminal a line per file is enough; the plug-in, its settings and the summary of each
        // stay for --verbose and --json.
        else if (!terminal || options.verbosity == Verbosity::verbose)
            std::cout << out << std::flush;
        if (terminal)
            std::cerr << "[" << finished << "/" << jobs.size() << "] " << job.input << " -> " << job.output
                      << ": " << (ok ? "done" : "failed") << std::endl;
    }

    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int rendered = static_cast<int>(jobs.size()) - failed;
    if (options.json)
    {
        std::string json = "{\"files\":[";
        for (std::size_t i = 0; i < jsonObjects.size(); ++i)
        {
            if (i > 0)
                json += ',';
            json += jsonObjects[i];
        }
        json += "],\"rendered\":" + std::to_string(rendered) + ",\"failed\":" + std::to_string(failed) +
                ",\"elapsedSeconds\":" + formatOneDecimal(elapsed) + "}";
        std::cout << json << std::endl;
    }
    else if (options.verbosity != Verbosity::quiet)
    {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", elapsed);
        std::cout << "Batch: " << plural(static_cast<int>(jobs.size()), "file") << ", " << rendered
                  << " rendered, " << failed << " failed, in " << seconds << " s" << std::endl;
    }
    return failed == 0 ? 0 : 1;
}
} // namespace dovrik::render
