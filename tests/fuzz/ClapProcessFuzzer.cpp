// The CLAP builds' process with a host that sends anything: sample rates and maximum block sizes
// (some refused), blocks longer than activated for, events of any type, size, space, time order,
// parameter id and value (NaN, infinities, far outside the ranges), and now and then buffers that
// are missing or too few. The properties: process never reports an error for usable buffers, the
// output of a finite input is finite, and every parameter stays inside its range.
#include "ClapHost.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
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
    std::uint32_t channels;
};
constexpr Build builds[] = {{DOVRIK_STEREO_CLAP, "audio.dovrik.compressor-stereo", 2},
                            {DOVRIK_MONO_CLAP, "audio.dovrik.compressor-mono", 1}};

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

double hostileValue(FuzzedDataProvider& data)
{
    static constexpr double specials[] = {0.0,
                                          -0.0,
                                          1.0,
                                          0.5,
                                          -1.0,
                                          60.0,
                                          500.0,
                                          -80.0,
                                          1.0e300,
                                          -1.0e300,
                                          1.0e-300,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::denorm_min()};
    switch (data.ConsumeIntegralInRange(0, 2))
    {
    case 0:
        return data.PickValueInArray(specials);
    case 1:
        return std::bit_cast<double>(data.ConsumeIntegral<std::uint64_t>());
    default:
        return data.ConsumeFloatingPointInRange(-0.5, 1.5);
    }
}

constexpr std::uint32_t maxBlock = 20000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool mono = data.ConsumeBool();
    const Build& build = builds[mono ? 1 : 0];
    dovrik_clap_test::Instance instance(library(mono), build.id);
    check(instance.plugin() != nullptr, "an instance is made");

    constexpr double rates[] = {44100.0, 48000.0, 96000.0, 8000.0, 192000.0, 0.0, -1.0, 1.0e12};
    const double rate = data.PickValueInArray(rates);
    const std::uint32_t activatedMax = data.ConsumeIntegralInRange<std::uint32_t>(1, 4096);
    const bool active = instance.activate(rate, activatedMax);
    check(active == (rate >= 1.0 && rate <= 1.0e7), "activation accepts exactly the usable rates");

    std::vector<std::vector<float>> runs(2, std::vector<float>(maxBlock));
    dovrik_clap_test::InputEvents events;
    dovrik_clap_test::OutputEvents out;
    for (int block = 0; block < 8 && data.remaining_bytes() > 0; ++block)
    {
        const std::uint32_t frames = data.ConsumeBool()
                                         ? data.ConsumeIntegralInRange<std::uint32_t>(0, activatedMax)
                                         : data.ConsumeIntegralInRange<std::uint32_t>(0, maxBlock);
        events.clear();
        const int count = data.ConsumeIntegralInRange(0, 24);
        for (int e = 0; e < count; ++e)
        {
            clap_event_param_value_t event{};
            const std::uint32_t sizes[] = {sizeof event, sizeof(clap_event_header_t), 0, 20,
                                           sizeof event + 8};
            event.header.size = data.PickValueInArray(sizes);
            event.header.time = data.ConsumeBool() ? data.ConsumeIntegralInRange<std::uint32_t>(0, frames)
                                                   : data.ConsumeIntegral<std::uint32_t>();
            event.header.space_id = data.ConsumeProbability<float>() < 0.9f
                                        ? CLAP_CORE_EVENT_SPACE_ID
                                        : data.ConsumeIntegral<std::uint16_t>();
            event.header.type = data.ConsumeProbability<float>() < 0.8f
                                    ? CLAP_EVENT_PARAM_VALUE
                                    : data.ConsumeIntegralInRange<std::uint16_t>(0, 20);
            event.header.flags = data.ConsumeIntegral<std::uint32_t>();
            event.param_id = data.ConsumeProbability<float>() < 0.9f
                                 ? data.ConsumeIntegralInRange<clap_id>(100, 105)
                                 : data.ConsumeIntegral<clap_id>();
            event.value = hostileValue(data);
            // Room for the largest size an event claims, so a plug-in that trusts it reads our bytes.
            unsigned char raw[sizeof event + 8] = {};
            std::memcpy(raw, &event, sizeof event);
            events.addRaw(raw, sizeof raw);
        }
        for (std::uint32_t c = 0; c < 2; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                runs[c][i] = 0.9f * std::sin(0.003f * static_cast<float>(i * (c + 1)));
        float* channels[2] = {runs[0].data(), runs[1].data()};
        const int buffers = data.ConsumeProbability<float>() < 0.9f ? 0 : data.ConsumeIntegralInRange(1, 3);
        std::uint32_t channelCount = build.channels;
        float* nulls[2] = {nullptr, nullptr};
        float** inputs = channels;
        float** outputs = channels;
        if (buffers == 1)
            channelCount = build.channels - 1;
        else if (buffers == 2)
            inputs = nulls;
        else if (buffers == 3)
            outputs = nulls;
        out.received.clear();
        const auto status = instance.process(inputs, outputs, channelCount, frames, &events, &out);
        if (!active)
        {
            check(status == CLAP_PROCESS_ERROR, "an inactive plug-in does not process");
            continue;
        }
        if (buffers == 0)
        {
            check(status == CLAP_PROCESS_CONTINUE, "usable buffers are processed");
            for (std::uint32_t c = 0; c < build.channels; ++c)
                for (std::uint32_t i = 0; i < frames; ++i)
                    check(std::isfinite(runs[c][i]), "a finite input gives a finite output");
        }
        check(out.received.empty(), "the host's own changes are not echoed");
    }
    const auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    for (std::uint32_t index = 0; index < 6; ++index)
    {
        clap_param_info_t info{};
        params->get_info(instance.plugin(), index, &info);
        const double v = instance.value(info.id);
        check(v >= info.min_value && v <= info.max_value, "every parameter stays inside its range");
    }
    return 0;
}
