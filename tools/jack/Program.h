// The JACK program from its command line to its exit status: options, the session manager, the JACK
// client, the settings file, the window or the headless loop, signals and the server's shutdown.
#pragma once

#include "Identity.h"

namespace dovrik::jack
{
// program: the executable's name, also the default client name.
int runProgram(int argc, char** argv, const Identity& identity, const char* program);
} // namespace dovrik::jack
