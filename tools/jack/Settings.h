// Where the JACK program remembers its settings, and reading and writing them: one file per client
// name, holding the core's saved-state chunk (the plug-ins' format).
#pragma once

#include "PluginCore.h"

#include <string>

namespace dovrik::jack
{
// $XDG_CONFIG_HOME/dovrik-compressor/jack/<name>.state, ~/.config when XDG_CONFIG_HOME is unset or
// not absolute. A '/' in the client name becomes '_'.
std::string userSettingsPath(const std::string& clientName);

// Loads the chunk in path into the core. False when there is no file or the core refused it (then
// nothing changed).
bool loadSettings(PluginCore& core, const std::string& path);
// Writes the core's chunk to path (its folders made), through a file beside it renamed into place.
// False with a message when it cannot.
bool saveSettings(const PluginCore& core, const std::string& path, std::string& message);
} // namespace dovrik::jack
