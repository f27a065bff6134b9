/*
 * Reads an option's value in either spelling and finds a factory preset by name, reporting a
 * mistake by throwing UsageError, so callers have no error result to check.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace dovrik::tools
{
std::string OptionAt::value() const
{
    if (inlineValue)
        return *inlineValue;
    if (index + 1 >= arguments.size())
        throw UsageError(option + " needs a value");
    // The increment goes through a reference to the caller's own index, so after "--ratio 4" the
    // caller's loop steps over "4". The argument is taken as it stands, which lets "-20" be a
    // level.
    return arguments[++index];
}

void OptionAt::noValue() const
{
    if (inlineValue)
        throw UsageError(option + " takes no value");
}

const Preset& factoryPresetNamed(const std::string& text, const std::string& more)
{
    const auto sameName = [&text](std::string_view name)
    {
        return text.size() == name.size() &&
               std::equal(text.begin(), text.end(), name.begin(),
                          [](char a, char b) {
                              // tolower is defined only for unsigned char values and EOF; a
                              // negative char, as in UTF-8 text, must be converted first.
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    };
    for (const auto& preset : factoryPresets)
        if (sameName(preset.name))
            return preset;
    std::string names;
    for (const auto& preset : factoryPresets)
        names += std::string(names.empty() ? "" : ", ") + "\"" + preset.name + "\"";
    throw UsageError("--preset " + text + ": no such factory preset; they are " + names +
                     (more.empty() ? "" : " " + more));
}
} // namespace dovrik::tools
