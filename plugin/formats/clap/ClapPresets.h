// The CLAP build's preset-discovery factory: one provider, which declares the factory presets the
// plug-in carries inside itself as one location of kind PLUGIN and hands each out with its name as
// the load key, for the instance's preset-load extension (ClapPlugin.cpp) to apply.
#pragma once

#include "ClapInterface.h"
#include "Identity.h"

namespace dovrik::clap_format
{
// The factory of the deliverable with this identity; the same object for every call. Thread-safe.
const clap_preset_discovery_factory_t* presetDiscoveryFactory(const Identity& identity);
} // namespace dovrik::clap_format
