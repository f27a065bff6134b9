// One render as the command line asks for it: IN through the plug-in into OUT, with the lines the
// user sees (the plug-in and its settings, warnings, the summary or its JSON), and --list-params.
// main runs one; a batch runs one per child process.
#pragma once

#include "Options.h"

#include <exception>
#include <string>

namespace dovrik::render
{
// Where the lines go: information to stdout (which is standard error when OUT is "-"), warnings and
// errors to stderr; --quiet leaves only errors, --json only the JSON object.
class Console
{
public:
    explicit Console(const Options& options) : verbosity(options.verbosity), json(options.json) {}

    void line(const std::string& text) const;
    void detail(const std::string& text) const; // --verbose only
    void warn(const std::string& text) const;
    void note(const std::string& text) const; // "dovrik-render: note: ..." on stderr
    void summary(const std::string& line, const std::string& jsonObject) const;

private:
    Verbosity verbosity;
    bool json;
};

// Throws UsageError or FileError (or another std::exception) with a one-line reason.
void renderFile(const Options& options, const std::string& inPath, const std::string& outPath,
                const Console& console, bool showProgress);
int listParameters(const Options& options);

// Prints "dovrik-render: reason" for the failure and returns the exit status: 2 for a UsageError,
// 1 for anything else.
int exitStatusOf(const std::exception_ptr& failure);

// "2 channels", "1 file".
std::string plural(int count, const char* word);
} // namespace dovrik::render
