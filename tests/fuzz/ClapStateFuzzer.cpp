// The CLAP builds' state load through clap.state, with any bytes in a stream that hands them out in
// pieces of any size, sometimes claims more than it was asked for or fails at the end. The
// properties: a refused load changes no parameter; an accepted one leaves every parameter inside
// its range, and saving then loading gives the same state again.
#include "ClapHost.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

struct Build
{
    const char* path;
    const char* id;
};
constexpr Build builds[] = {{DOVRIK_STEREO_CLAP, "audio.dovrik.compressor-stereo"},
                            {DOVRIK_MONO_CLAP, "audio.dovrik.compressor-mono"}};

// Both libraries stay loaded for the whole run, as in a host.
const dovrik_clap_test::Library& library(bool mono)
{
    static const auto libraries = []
    {
        std::string error;
        auto stereo = dovrik_clap_test::Library::open(builds[0].path, error);
        auto monoLibrary = dovrik_clap_test::Library::open(builds[1].path, error);
        check(stereo != nullptr && monoLibrary != nullptr, "the CLAP builds load");
        return std::make_pair(std::move(stereo), std::move(monoLibrary));
    }();
    return mono ? *libraries.second : *libraries.first;
}

std::vector<double> values(const dovrik_clap_test::Instance& instance)
{
    std::vector<double> v;
    for (clap_id id = 100; id < 106; ++id)
        v.push_back(instance.value(id));
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool mono = data.ConsumeBool();
    dovrik_clap_test::Instance instance(library(mono), builds[mono ? 1 : 0].id);
    check(instance.plugin() != nullptr, "an instance is made");
    const auto* state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    const auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);

    const std::size_t chunk = data.ConsumeIntegralInRange<std::size_t>(1, 5000);
    const bool overstate = data.ConsumeProbability<float>() < 0.05f;
    const bool failAtEnd = data.ConsumeProbability<float>() < 0.05f;
    dovrik_clap_test::MemoryIn in(data.ConsumeRemainingBytes<unsigned char>(), chunk);
    in.overstate = overstate;
    in.failAtEnd = failAtEnd;

    const auto before = values(instance);
    const bool loaded = state->load(instance.plugin(), &in.stream);
    const auto after = values(instance);
    if (!loaded)
    {
        check(after == before, "a refused state changes nothing");
        return 0;
    }
    check(!overstate && !failAtEnd, "a lying stream is refused");
    for (std::uint32_t index = 0; index < 6; ++index)
    {
        clap_param_info_t info{};
        params->get_info(instance.plugin(), index, &info);
        check(after[index] >= info.min_value && after[index] <= info.max_value,
              "a loaded value is inside its range");
    }
    const auto saved = instance.saveState();
    check(!saved.empty(), "an accepted state is saved again");
    dovrik_clap_test::Instance fresh(library(mono), builds[mono ? 1 : 0].id);
    check(fresh.loadState(saved), "a saved state loads");
    check(values(fresh) == after, "a saved state recalls the same values");
    return 0;
}
