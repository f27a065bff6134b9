// Our CLAP header against the format's published ABI: the size of every struct we use and the offset
// of each field on x86-64 (written out from the C layout rules, not from the header), the extension
// ids and constants; and our host and header against a CLAP plug-in that is not ours, ZamComp from
// Debian's zam-plugins, loaded and run as our own builds are.
#include "ClapHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace dovrik_clap_test;

namespace
{
struct Layout
{
    const char* what;
    std::size_t ours;
    std::size_t published;
};

#define DOVRIK_SIZE(type, bytes)                                                                             \
    Layout                                                                                                   \
    {                                                                                                        \
        "sizeof " #type, sizeof(type), bytes                                                                 \
    }
#define DOVRIK_AT(type, field, bytes)                                                                        \
    Layout                                                                                                   \
    {                                                                                                        \
#type "::" #field, offsetof(type, field), bytes                                                      \
    }

const Layout layouts[] = {
    DOVRIK_SIZE(clap_version_t, 12),
    DOVRIK_SIZE(clap_plugin_entry_t, 40),
    DOVRIK_AT(clap_plugin_entry_t, init, 16),
    DOVRIK_AT(clap_plugin_entry_t, get_factory, 32),
    DOVRIK_SIZE(clap_plugin_factory_t, 24),
    DOVRIK_SIZE(clap_plugin_descriptor_t, 88),
    DOVRIK_AT(clap_plugin_descriptor_t, id, 16),
    DOVRIK_AT(clap_plugin_descriptor_t, version, 64),
    DOVRIK_AT(clap_plugin_descriptor_t, features, 80),
    DOVRIK_SIZE(clap_host_t, 88),
    DOVRIK_AT(clap_host_t, host_data, 16),
    DOVRIK_AT(clap_host_t, get_extension, 56),
    DOVRIK_AT(clap_host_t, request_callback, 80),
    DOVRIK_SIZE(clap_plugin_t, 96),
    DOVRIK_AT(clap_plugin_t, init, 16),
    DOVRIK_AT(clap_plugin_t, activate, 32),
    DOVRIK_AT(clap_plugin_t, process, 72),
    DOVRIK_AT(clap_plugin_t, get_extension, 80),
    DOVRIK_AT(clap_plugin_t, on_main_thread, 88),
    DOVRIK_SIZE(clap_event_header_t, 16),
    DOVRIK_AT(clap_event_header_t, time, 4),
    DOVRIK_AT(clap_event_header_t, space_id, 8),
    DOVRIK_AT(clap_event_header_t, type, 10),
    DOVRIK_AT(clap_event_header_t, flags, 12),
    DOVRIK_SIZE(clap_event_param_value_t, 56),
    DOVRIK_AT(clap_event_param_value_t, param_id, 16),
    DOVRIK_AT(clap_event_param_value_t, cookie, 24),
    DOVRIK_AT(clap_event_param_value_t, note_id, 32),
    DOVRIK_AT(clap_event_param_value_t, port_index, 36),
    DOVRIK_AT(clap_event_param_value_t, channel, 38),
    DOVRIK_AT(clap_event_param_value_t, key, 40),
    DOVRIK_AT(clap_event_param_value_t, value, 48),
    DOVRIK_SIZE(clap_event_param_gesture_t, 20),
    DOVRIK_SIZE(clap_input_events_t, 24),
    DOVRIK_SIZE(clap_output_events_t, 16),
    DOVRIK_SIZE(clap_audio_buffer_t, 32),
    DOVRIK_AT(clap_audio_buffer_t, channel_count, 16),
    DOVRIK_AT(clap_audio_buffer_t, constant_mask, 24),
    DOVRIK_SIZE(clap_process_t, 64),
    DOVRIK_AT(clap_process_t, frames_count, 8),
    DOVRIK_AT(clap_process_t, transport, 16),
    DOVRIK_AT(clap_process_t, audio_outputs, 32),
    DOVRIK_AT(clap_process_t, audio_outputs_count, 44),
    DOVRIK_AT(clap_process_t, in_events, 48),
    DOVRIK_AT(clap_process_t, out_events, 56),
    DOVRIK_SIZE(clap_audio_port_info_t, 288),
    DOVRIK_AT(clap_audio_port_info_t, name, 4),
    DOVRIK_AT(clap_audio_port_info_t, flags, 260),
    DOVRIK_AT(clap_audio_port_info_t, channel_count, 264),
    DOVRIK_AT(clap_audio_port_info_t, port_type, 272),
    DOVRIK_AT(clap_audio_port_info_t, in_place_pair, 280),
    DOVRIK_SIZE(clap_plugin_audio_ports_t, 16),
    DOVRIK_SIZE(clap_param_info_t, 1320),
    DOVRIK_AT(clap_param_info_t, flags, 4),
    DOVRIK_AT(clap_param_info_t, cookie, 8),
    DOVRIK_AT(clap_param_info_t, name, 16),
    DOVRIK_AT(clap_param_info_t, module, 272),
    DOVRIK_AT(clap_param_info_t, min_value, 1296),
    DOVRIK_AT(clap_param_info_t, max_value, 1304),
    DOVRIK_AT(clap_param_info_t, default_value, 1312),
    DOVRIK_SIZE(clap_plugin_params_t, 48),
    DOVRIK_AT(clap_plugin_params_t, flush, 40),
    DOVRIK_SIZE(clap_host_params_t, 24),
    DOVRIK_SIZE(clap_istream_t, 16),
    DOVRIK_SIZE(clap_ostream_t, 16),
    DOVRIK_SIZE(clap_plugin_state_t, 16),
    DOVRIK_SIZE(clap_host_state_t, 8),
    DOVRIK_SIZE(clap_plugin_latency_t, 8),
    DOVRIK_SIZE(clap_window_t, 16),
    DOVRIK_AT(clap_window_t, x11, 8),
    DOVRIK_SIZE(clap_gui_resize_hints_t, 12),
    DOVRIK_AT(clap_gui_resize_hints_t, aspect_ratio_width, 4),
    DOVRIK_SIZE(clap_plugin_gui_t, 120),
    DOVRIK_AT(clap_plugin_gui_t, set_scale, 32),
    DOVRIK_AT(clap_plugin_gui_t, set_parent, 80),
    DOVRIK_AT(clap_plugin_gui_t, hide, 112),
    DOVRIK_SIZE(clap_host_gui_t, 40),
    DOVRIK_SIZE(clap_plugin_posix_fd_support_t, 8),
    DOVRIK_SIZE(clap_host_posix_fd_support_t, 24),
    DOVRIK_SIZE(clap_plugin_timer_support_t, 8),
    DOVRIK_SIZE(clap_host_timer_support_t, 16),
};
} // namespace

TEST(ClapInterface, laysOutEveryStructAsThePublishedAbiOnX8664)
{
    static_assert(sizeof(void*) == 8, "the published offsets are x86-64's");
    for (const auto& layout : layouts)
        EXPECT_EQ(layout.ours, layout.published) << layout.what;
}

TEST(ClapInterface, namesTheExtensionsAndConstantsAsTheFormatDoes)
{
    const std::pair<const char*, const char*> ids[] = {
        {CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory"},
        {CLAP_EXT_AUDIO_PORTS, "clap.audio-ports"},
        {CLAP_EXT_PARAMS, "clap.params"},
        {CLAP_EXT_STATE, "clap.state"},
        {CLAP_EXT_LATENCY, "clap.latency"},
        {CLAP_EXT_GUI, "clap.gui"},
        {CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support"},
        {CLAP_EXT_TIMER_SUPPORT, "clap.timer-support"},
        {CLAP_WINDOW_API_X11, "x11"},
        {CLAP_WINDOW_API_WIN32, "win32"},
        {CLAP_PORT_MONO, "mono"},
        {CLAP_PORT_STEREO, "stereo"},
    };
    for (const auto& [ours, published] : ids)
        EXPECT_STREQ(ours, published);

    const std::pair<long long, long long> values[] = {
        {CLAP_EVENT_PARAM_VALUE, 5},
        {CLAP_EVENT_PARAM_MOD, 6},
        {CLAP_EVENT_PARAM_GESTURE_BEGIN, 7},
        {CLAP_EVENT_PARAM_GESTURE_END, 8},
        {CLAP_EVENT_TRANSPORT, 9},
        {CLAP_EVENT_MIDI, 10},
        {CLAP_PARAM_IS_STEPPED, 1},
        {CLAP_PARAM_IS_BYPASS, 16},
        {CLAP_PARAM_IS_AUTOMATABLE, 32},
        {CLAP_PARAM_RESCAN_VALUES, 1},
        {CLAP_AUDIO_PORT_IS_MAIN, 1},
        {CLAP_PROCESS_ERROR, 0},
        {CLAP_PROCESS_CONTINUE, 1},
        {CLAP_PROCESS_SLEEP, 4},
        {CLAP_POSIX_FD_READ, 1},
        {CLAP_POSIX_FD_WRITE, 2},
        {CLAP_POSIX_FD_ERROR, 4},
        {CLAP_INVALID_ID, 0xFFFFFFFFll},
        {CLAP_NAME_SIZE, 256},
        {CLAP_PATH_SIZE, 1024},
    };
    for (const auto& [ours, published] : values)
        EXPECT_EQ(ours, published);
}

namespace
{
// Debian's zam-plugins installs its CLAP builds here.
constexpr const char* zamCompPath = "/usr/lib/clap/ZamComp.clap";
} // namespace

TEST(ClapInterface, drivesZamCompTheWayItDrivesOurPlugins)
{
    if (!std::filesystem::exists(zamCompPath))
        GTEST_SKIP() << zamCompPath << " is not installed (zam-plugins, scripts/install-deps)";
    std::string error;
    auto library = Library::open(zamCompPath, error);
    ASSERT_NE(library, nullptr) << error;

    const auto& factory = library->factory();
    ASSERT_GE(factory.get_plugin_count(&factory), 1u);
    const clap_plugin_descriptor_t* descriptor = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(descriptor->clap_version));
    ASSERT_NE(descriptor->id, nullptr);
    ASSERT_NE(descriptor->name, nullptr);
    EXPECT_NE(std::string(descriptor->name).find("ZamComp"), std::string::npos) << descriptor->name;
    bool isEffect = false;
    for (auto* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        isEffect = isEffect || std::strcmp(*feature, "audio-effect") == 0;
    EXPECT_TRUE(isEffect);

    Instance instance(*library, descriptor->id);
    ASSERT_NE(instance.plugin(), nullptr);

    const auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    const std::uint32_t count = params->count(instance.plugin());
    EXPECT_GE(count, 5u);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(instance.plugin(), i, &info)) << i;
        EXPECT_GT(std::strlen(info.name), 0u);
        EXPECT_LE(info.min_value, info.default_value) << info.name;
        EXPECT_LE(info.default_value, info.max_value) << info.name;
        double value = NAN;
        ASSERT_TRUE(params->get_value(instance.plugin(), info.id, &value)) << info.name;
        EXPECT_TRUE(std::isfinite(value)) << info.name;
        char text[256] = {};
        if (params->value_to_text(instance.plugin(), info.id, value, text, sizeof text))
        {
            EXPECT_GT(std::strlen(text), 0u) << info.name;
        }
    }

    const auto* ports = instance.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    ASSERT_GE(ports->count(instance.plugin(), true), 1u);
    clap_audio_port_info_t port{};
    ASSERT_TRUE(ports->get(instance.plugin(), 0, true, &port));
    ASSERT_GE(port.channel_count, 1u);
    ASSERT_LE(port.channel_count, 2u);
    if (port.port_type != nullptr && *port.port_type != '\0') // null or empty: unspecified
    {
        EXPECT_STREQ(port.port_type, port.channel_count == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO);
    }

    ASSERT_TRUE(instance.activate(48000.0, 512));
    // Every port it lists (ZamComp has a side-chain input beside the main one) gets buffers.
    const std::uint32_t inPorts = ports->count(instance.plugin(), true);
    const std::uint32_t outPorts = ports->count(instance.plugin(), false);
    ASSERT_GE(outPorts, 1u);
    std::vector<std::vector<float>> runs;
    std::vector<std::vector<float*>> pointers;
    std::vector<clap_audio_buffer_t> buffers;
    for (std::uint32_t k = 0; k < inPorts + outPorts; ++k)
    {
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(instance.plugin(), k < inPorts ? k : k - inPorts, k < inPorts, &info));
        pointers.emplace_back();
        for (std::uint32_t c = 0; c < info.channel_count; ++c)
        {
            runs.emplace_back(512);
            for (std::size_t i = 0; i < 512; ++i)
                runs.back()[i] = k < inPorts ? 0.8f * std::sin(0.05f * static_cast<float>(i)) : 0.0f;
        }
    }
    std::size_t run = 0;
    for (std::uint32_t k = 0; k < inPorts + outPorts; ++k)
    {
        clap_audio_port_info_t info{};
        ports->get(instance.plugin(), k < inPorts ? k : k - inPorts, k < inPorts, &info);
        for (std::uint32_t c = 0; c < info.channel_count; ++c)
            pointers[k].push_back(runs[run++].data());
        buffers.push_back({pointers[k].data(), nullptr, info.channel_count, 0, 0});
    }
    InputEvents none;
    OutputEvents out;
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = 512;
    process.audio_inputs = buffers.data();
    process.audio_outputs = buffers.data() + inPorts;
    process.audio_inputs_count = inPorts;
    process.audio_outputs_count = outPorts;
    process.in_events = none.list();
    process.out_events = out.list();
    for (int block = 0; block < 8; ++block)
        EXPECT_NE(instance.plugin()->process(instance.plugin(), &process), CLAP_PROCESS_ERROR);
    const float* outLeft = buffers[inPorts].data32[0];
    double energy = 0.0;
    for (std::size_t i = 0; i < 512; ++i)
    {
        ASSERT_TRUE(std::isfinite(outLeft[i]));
        energy += outLeft[i] * outLeft[i];
    }
    EXPECT_GT(energy, 0.0);
}
