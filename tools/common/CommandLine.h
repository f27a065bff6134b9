// What the programs' command lines share: the mistake that ends a run with exit status 2, one
// option's value in either spelling ("--name value" or "--name=value"), and a factory preset named as
// a user types it.
#pragma once

#include "Presets.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dovrik::tools
{
// A mistake on the command line, with its one-line reason.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One option of an argument list, as it is being read.
struct OptionAt
{
    const std::vector<std::string>& arguments;
    std::size_t& index;                     // the option's; value() moves it past a value of its own
    std::string option;                     // as messages write it: "--ratio", "-r"
    std::optional<std::string> inlineValue; // after "=" (or after a short option's letter)

    // The inline value, else the next argument; a UsageError when there is none.
    std::string value() const;
    // A UsageError when a value was given to an option that takes none.
    void noValue() const;
};

// An option that takes no value and sets a switch of the options: {"no-gui", &Options::noGui, true}.
template <typename Options> struct SwitchOption
{
    const char* name;
    bool Options::*member;
    bool value;
};

// Sets the switch named `name`, if it is one of `switches`; false when it is not one.
template <typename Options, typename Switches>
bool setSwitch(const Switches& switches, const std::string& name, const OptionAt& at, Options& options)
{
    for (const SwitchOption<Options>& each : switches)
        if (name == each.name)
        {
            at.noValue();
            options.*each.member = each.value;
            return true;
        }
    return false;
}

// The factory preset of that name in any letter case; otherwise a UsageError that names every
// preset, with `more` after the list (may be empty).
const Preset& factoryPresetNamed(const std::string& text, const std::string& more);
} // namespace dovrik::tools
