#pragma once
// The benchmark groups, registered at run time by main in the order they are printed.

#include "Summary.h"

namespace dovrik_bench
{

void registerLimitKernel(const RunSettings& settings);
void registerComputeBenchmarks(const RunSettings& settings);
void registerPluginBenchmarks(const RunSettings& settings);
void registerCrossfadeBenchmarks(const RunSettings& settings);
void registerPeerBenchmarks(const RunSettings& settings);

// Unloads the plug-ins the plug-in and peer benchmarks loaded.
void releasePlugins();

} // namespace dovrik_bench
