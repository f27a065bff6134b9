// The JACK program's command line: the parameters by the renderer's names and ranges (read from the
// parameter table), the ports to connect, the client name and the window choice, and the help text
// the manual page repeats.
#pragma once

#include "CommandLine.h"
#include "Identity.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dovrik::jack
{
// A mistake on the command line: exit status 2.
using UsageError = tools::UsageError;

struct Options
{
    bool help = false;
    bool version = false;
    bool noGui = false;
    std::string name; // empty: the program's name, numbered by JACK when taken
    // Parameter index and native value, in command-line order (a later one wins).
    std::vector<std::pair<int, float>> parameters;
    std::vector<std::string> connectIn;
    std::vector<std::string> connectOut;
};

// argv without the program name. Throws UsageError.
Options parseOptions(const std::vector<std::string>& arguments);

std::string helpText(const std::string& program, const Identity& identity);

// The most ports one --connect-in or --connect-out names.
inline constexpr std::size_t maxPorts = 8;

// Our channel and the port each connection joins: the i-th given port to our i-th channel; a single
// port given to every channel of ours, and ports beyond our channels to the last one (a mono output
// to both speakers).
std::vector<std::pair<int, std::string>> portPairs(const std::vector<std::string>& given, int channels);

// The program's exit statuses, as --help and the manual page list them.
enum ExitStatus : int
{
    exitOk = 0,
    exitFailure = 1,    // anything else: a settings file that cannot be written, the window system
    exitUsage = 2,      // a mistake on the command line
    exitNoServer = 3,   // no JACK server running, and none started
    exitServerGone = 4, // the JACK server went away while the program ran
    exitNameTaken = 5,  // the client name given with --name is taken
    exitUnknownPort =
        6, // a port named in --connect-in or --connect-out does not exist or cannot be connected
    exitSessionFailed = 7 // under NSM: the session manager gave no answer or no session
};
} // namespace dovrik::jack
