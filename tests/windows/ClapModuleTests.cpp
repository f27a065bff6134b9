// Both Windows CLAP plug-ins loaded as a Windows host loads them, through our CLAP host
// (hosts/clap/ClapHost.h): LoadLibrary, clap_entry, the factory, raw calls. Beside each the
// deliverable's VST 2.4 DLL, loaded through VSTPluginMain: the same names, defaults and texts, the
// same audio bit for bit over random blocks and parameter changes, a saved state that is the VST 2.4
// DLL's chunk and restores into a fresh instance, no allocation in process (counted through the
// DLL's imports), a host that hands over nonsense, and the editor embedded in a window of ours with
// its pixels read back. The editor needs an X display under Wine (CTest runs that case under
// xvfb-run).
#include "ClapDeliverables.h"
#include "DovrikVersion.h"
#include "ImportCounter.h"
#include "ParameterTable.h"
#include "PluginHost.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace dovrik_clap_test;
using dovrik_windows_test::ImportCounter;

namespace
{
std::unique_ptr<dovrik::vst2host::LoadedPlugin> openVst2(const char* path, int maxBlock)
{
    std::string error;
    auto plugin = dovrik::vst2host::LoadedPlugin::load(path, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
        plugin->open(testSampleRate, maxBlock);
    return plugin;
}

std::string textOf(const Instance& instance, clap_id id, double value)
{
    char text[64] = {};
    const auto* params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (!params->value_to_text(instance.plugin(), id, value, text, sizeof text))
        return "<refused>";
    return text;
}

std::vector<float> testSignal(std::size_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> signal(n);
    for (std::size_t i = 0; i < n; ++i)
        signal[i] = noise(random) * ((i / 3000) % 3 == 0 ? 0.02f : 0.9f);
    return signal;
}

// Window messages and the framework's timers, dispatched on this thread for a while.
void pumpFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

std::uint32_t pixelAt(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}
} // namespace

class ClapModule : public ClapTest
{
};

TEST_P(ClapModule, describesItselfAsTheLinuxBuildDoesWithTheVst2DllsParametersAndTexts)
{
    const auto& factory = library->factory();
    ASSERT_EQ(factory.get_plugin_count(&factory), 1u);
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    const auto* d = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, GetParam().id);
    EXPECT_STREQ(d->name, GetParam().identity->name);
    EXPECT_STREQ(d->vendor, "Dovrik Audio");
    EXPECT_STREQ(d->url, "https://dovrik.audio");
    EXPECT_STREQ(d->version, DOVRIK_VERSION_STRING);
    std::vector<std::string> features;
    for (auto* f = d->features; *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features,
              (std::vector<std::string>{"audio-effect", "compressor", channels == 2 ? "stereo" : "mono"}));

    const auto* ports = instance->extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    clap_audio_port_info_t port{};
    ASSERT_TRUE(ports->get(instance->plugin(), 0, false, &port));
    EXPECT_EQ(port.channel_count, channels);
    const auto* latency = instance->extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(instance->plugin()), 0u);

    auto vst2 = openVst2(GetParam().vst2Path, 512);
    ASSERT_NE(vst2, nullptr);
    const auto* params = instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    // The six, then the key input's Sidechain switch.
    ASSERT_EQ(params->count(instance->plugin()), static_cast<std::uint32_t>(dovrik::numParameters) + 1);
    ASSERT_EQ(ports->count(instance->plugin(), true), 2u);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> anyValue(0.0f, 1.0f);
    for (int index = 0; index < dovrik::numParameters; ++index)
    {
        const std::string name = vst2->getString(effGetParamName, index);
        SCOPED_TRACE(name);
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(instance->plugin(), static_cast<std::uint32_t>(index), &info));
        EXPECT_EQ(info.id, idOf(index));
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        EXPECT_EQ(info.default_value, vst2->getParameter(index));
        EXPECT_EQ(info.name, name);
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, index == dovrik::bypassIndex);
        EXPECT_EQ(textOf(*instance, info.id, info.default_value), vst2->getString(effGetParamDisplay, index));
        for (int k = 0; k < 30; ++k)
        {
            const float host = k == 0 ? 0.0f : k == 1 ? 1.0f : anyValue(random);
            vst2->setParameter(index, host);
            EXPECT_EQ(textOf(*instance, info.id, host), vst2->getString(effGetParamDisplay, index))
                << "at host value " << host;
        }
    }
    double typed = 0.0;
    ASSERT_TRUE(params->text_to_value(instance->plugin(), idOf(1), "-12 dB", &typed));
    EXPECT_EQ(textOf(*instance, idOf(1), typed), "-12.0 dB");
}

TEST_P(ClapModule, soundsBitForBitAsTheVst2DllOverRandomBlocksAndParameterChanges)
{
    auto vst2 = openVst2(GetParam().vst2Path, static_cast<int>(maxFrames));
    ASSERT_NE(vst2, nullptr);
    ASSERT_TRUE(instance->activate(testSampleRate, maxFrames));

    std::mt19937 random(channels * 100 + 9);
    std::uniform_int_distribution<std::uint32_t> anyLength(1, maxFrames);
    std::uniform_real_distribution<float> anyValue(0.0f, 1.0f);
    const std::size_t total = 120 * maxFrames;
    std::vector<std::vector<float>> input;
    for (std::uint32_t c = 0; c < channels; ++c)
        input.push_back(testSignal(total, 21 + c));
    std::vector<std::vector<float>> clapOut(channels, std::vector<float>(maxFrames));
    std::vector<std::vector<float>> vstOut(channels, std::vector<float>(maxFrames));
    std::vector<std::vector<float>> vstIn(channels, std::vector<float>(maxFrames));
    InputEvents events;
    std::size_t position = 0;
    for (int block = 0; block < 120; ++block)
    {
        const std::uint32_t length = anyLength(random);
        // Up to two changes, at increasing offsets inside the block; bypass now and then.
        struct Change
        {
            int index;
            float host;
            std::uint32_t at;
        };
        std::vector<Change> changes;
        std::uint32_t at = 0;
        for (int c = 0; c < 2; ++c)
            if (random() % 3 == 0)
            {
                at = std::uniform_int_distribution<std::uint32_t>(at, length - 1)(random);
                const bool bypass = random() % 6 == 0;
                changes.push_back({bypass ? dovrik::bypassIndex : static_cast<int>(random() % 5),
                                   bypass ? static_cast<float>(random() % 2) : anyValue(random), at});
            }

        const float* in[2] = {};
        float* out[2] = {};
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            std::copy_n(input[c].data() + position, length, clapOut[c].data());
            in[c] = clapOut[c].data();
            out[c] = clapOut[c].data();
        }
        events.clear();
        for (const auto& change : changes)
            events.addValue(change.at, idOf(change.index), change.host);
        ASSERT_EQ(instance->process(in, out, channels, length, &events), CLAP_PROCESS_CONTINUE);

        std::uint32_t done = 0;
        auto runVst2 = [&](std::uint32_t until)
        {
            if (until == done)
                return;
            float* vin[2] = {};
            float* vout[2] = {};
            for (std::uint32_t c = 0; c < channels; ++c)
            {
                std::copy_n(input[c].data() + position + done, until - done, vstIn[c].data());
                vin[c] = vstIn[c].data();
                vout[c] = vstOut[c].data() + done;
            }
            vst2->processReplacing(vin, vout, static_cast<VstInt32>(until - done));
            done = until;
        };
        for (const auto& change : changes)
        {
            runVst2(change.at);
            vst2->setParameter(change.index, change.host);
        }
        runVst2(length);
        for (std::uint32_t c = 0; c < channels; ++c)
            ASSERT_EQ(std::memcmp(clapOut[c].data(), vstOut[c].data(), length * sizeof(float)), 0)
                << "block " << block << ", channel " << c;
        position += length;
    }
}

TEST_P(ClapModule, savesTheVst2DllsChunkAndRestoresItIntoAFreshInstance)
{
    auto vst2 = openVst2(GetParam().vst2Path, 512);
    ASSERT_NE(vst2, nullptr);
    const float hostValues[] = {0.8f, 0.3f, 0.1f, 0.6f, 0.55f, 1.0f};
    InputEvents events;
    for (int index = 0; index < dovrik::numParameters; ++index)
    {
        vst2->setParameter(index, hostValues[index]);
        events.addValue(0, idOf(index), hostValues[index]);
    }
    instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)
        ->flush(instance->plugin(), events.list(), nullptr);
    const auto saved = instance->saveState();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved, vst2->getChunk(0));

    Instance fresh(*library, GetParam().id);
    ASSERT_NE(fresh.plugin(), nullptr);
    MemoryIn in(saved, 7);
    ASSERT_TRUE(fresh.extension<clap_plugin_state_t>(CLAP_EXT_STATE)->load(fresh.plugin(), &in.stream));
    EXPECT_EQ(fresh.valueRescans, 1);
    for (int index = 0; index < dovrik::numParameters; ++index)
        EXPECT_EQ(textOf(fresh, idOf(index), fresh.value(idOf(index))),
                  vst2->getString(effGetParamDisplay, index));
    EXPECT_EQ(fresh.saveState(), saved);

    // A damaged chunk is refused and changes nothing.
    std::vector<unsigned char> cut(saved.begin(), saved.end() - 3);
    EXPECT_FALSE(fresh.loadState(cut));
    EXPECT_EQ(fresh.saveState(), saved);
}

// No process call allocates, with events and without, through blocks of several lengths: counted
// through every allocation function the DLL imports (ImportCounter.h); the host side here allocates
// nothing while counting.
TEST_P(ClapModule, allocatesNothingInProcess)
{
    const ImportCounter counter(std::filesystem::path(GetParam().clapPath).filename().wstring());
    ASSERT_FALSE(counter.functions().empty());
    ASSERT_TRUE(instance->activate(testSampleRate, maxFrames));
    std::vector<std::vector<float>> buffers(channels, testSignal(maxFrames, 5));
    float* runs[2] = {buffers[0].data(), channels == 2 ? buffers[1].data() : nullptr};
    InputEvents events;
    for (std::uint32_t k = 0; k < 40; ++k)
        events.addValue(k * 50, idOf(static_cast<int>(k % 6)),
                        k % 6 == 5 ? (k % 12 < 6 ? 1.0 : 0.0) : 0.1 * (k % 10));
    OutputEvents out;
    instance->process(runs, runs, channels, 512, &events, &out);

    int calls = 0;
    ImportCounter::start();
    for (std::uint32_t n : {1u, 37u, 64u, 512u, 1025u, maxFrames})
        for (int repeat = 0; repeat < 5; ++repeat)
        {
            instance->process(runs, runs, channels, n, &events, &out);
            instance->process(runs, runs, channels, n, nullptr, &out);
            calls += 2;
        }
    const std::size_t allocations = ImportCounter::stop();
    std::printf("%s: %zu allocations in %d process calls\n", GetParam().identity->name, allocations, calls);
    EXPECT_EQ(allocations, 0u);
}

TEST_P(ClapModule, survivesAHostThatHandsOverNonsense)
{
    const clap_plugin_t* p = instance->plugin();
    std::vector<float> a(maxFrames * 4, 0.5f), b(maxFrames * 4, 0.5f);
    float* in[2] = {a.data(), a.data() + maxFrames * 2};
    float* out[2] = {b.data(), b.data() + maxFrames * 2};

    EXPECT_EQ(instance->process(in, out, channels, 64), CLAP_PROCESS_ERROR);
    EXPECT_FALSE(p->activate(p, std::nan(""), 1, 512));
    ASSERT_TRUE(instance->activate(testSampleRate, 512));

    // Null and foreign plug-in pointers, null arguments.
    clap_plugin_t foreign = *p;
    foreign.plugin_data = &foreign;
    const auto* params = instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const auto* state = instance->extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    for (const clap_plugin_t* bad :
         {static_cast<const clap_plugin_t*>(nullptr), static_cast<const clap_plugin_t*>(&foreign)})
    {
        EXPECT_EQ(p->process(bad, nullptr), CLAP_PROCESS_ERROR);
        EXPECT_EQ(p->get_extension(bad, CLAP_EXT_PARAMS), nullptr);
        EXPECT_FALSE(p->activate(bad, 48000.0, 1, 64));
        p->destroy(bad);
        EXPECT_EQ(params->count(bad), 0u);
        params->flush(bad, nullptr, nullptr);
        MemoryOut sink;
        EXPECT_FALSE(state->save(bad, &sink.stream));
    }
    EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_ERROR);
    EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
    EXPECT_FALSE(state->load(p, nullptr));
    EXPECT_FALSE(params->get_info(p, 0, nullptr));
    EXPECT_FALSE(params->text_to_value(p, idOf(1), nullptr, nullptr));
    EXPECT_FALSE(params->value_to_text(p, idOf(1), 0.0, nullptr, 16));
    EXPECT_EQ(library->factory().create_plugin(&library->factory(), nullptr, GetParam().id), nullptr);
    EXPECT_EQ(library->factory().create_plugin(&library->factory(), nullptr, nullptr), nullptr);

    // Values out of range or not numbers, unknown ids, events beyond the block.
    InputEvents events;
    const double attack = instance->value(idOf(2)), release = instance->value(idOf(3));
    events.addValue(10, idOf(3), std::numeric_limits<double>::infinity());
    events.addValue(20, idOf(2), std::nan(""));
    events.addValue(30, 99, 1.0);
    events.addValue(30, 2, 1.0); // the 1.0.x builds' id of Attack
    events.addValue(1u << 31, idOf(4), -1.0e300);
    ASSERT_EQ(instance->process(in, out, channels, 64, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance->value(idOf(3)), release);
    EXPECT_EQ(instance->value(idOf(2)), attack);
    EXPECT_EQ(textOf(*instance, idOf(4), instance->value(idOf(4))), "-80.0 dB");

    // A block above the activated maximum, and missing buffers.
    EXPECT_EQ(instance->process(in, out, channels, maxFrames * 2), CLAP_PROCESS_CONTINUE);
    float* nullRuns[2] = {nullptr, nullptr};
    EXPECT_EQ(instance->process(nullRuns, out, channels, 64), CLAP_PROCESS_ERROR);
    EXPECT_EQ(instance->process(in, out, channels - 1, 64), CLAP_PROCESS_ERROR);
    for (float v : b)
        ASSERT_TRUE(std::isfinite(v));
}

// The editor as a Windows host shows a CLAP editor: the win32 window API, created, embedded into
// the host's window with set_parent and shown; this thread pumps the window messages, as a host's
// main thread does. A click in it is heard by the host.
TEST_P(ClapModule, showsItsEditorInTheHostsWindowAndPaintsIt)
{
    const auto* gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const clap_plugin_t* p = instance->plugin();
    EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, true));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_WIN32);
    EXPECT_FALSE(floating);
    if (std::getenv("DOVRIK_TEST_DISPLAY") == nullptr)
        GTEST_SKIP() << "no display to show the editor on";

    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_WIN32, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 424u);
    EXPECT_EQ(height, 414u);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"DovrikClapTestHost";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&windowClass);
    HWND host = CreateWindowExW(0, windowClass.lpszClassName, L"Dovrik CLAP test host", WS_POPUP | WS_VISIBLE,
                                0, 0, static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(host, nullptr);
    UpdateWindow(host);
    clap_window_t nowhere{};
    nowhere.api = CLAP_WINDOW_API_WIN32;
    EXPECT_FALSE(gui->set_parent(p, &nowhere));
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_WIN32;
    parent.win32 = host;
    ASSERT_TRUE(gui->set_parent(p, &parent));
    ASSERT_TRUE(gui->show(p));
    HWND editor = GetWindow(host, GW_CHILD);
    ASSERT_NE(editor, nullptr) << "the editor made no child window";

    constexpr std::uint32_t background = 0xabada6;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pixelAt(editor, 2, 2) != background && std::chrono::steady_clock::now() < deadline)
        pumpFor(20);
    EXPECT_EQ(pixelAt(editor, 2, 2), background) << "the editor never painted its background";
    pumpFor(200);
    EXPECT_EQ(pixelAt(editor, 421, 200), background);
    // The curve view's column 0 is filled from its top with the gradient's green at the defaults.
    const std::uint32_t columnTop = pixelAt(editor, 8 + 90, 36 + 1);
    const int r = static_cast<int>(columnTop >> 16), g = static_cast<int>((columnTop >> 8) & 0xff),
              b = static_cast<int>(columnTop & 0xff);
    EXPECT_LE(std::abs(r - 0x36) + std::abs(g - 0x93) + std::abs(b - 0x36), 9) << std::hex << columnTop;

    // A click on the Bypass switch's box reaches the host as one gesture, at its next flush.
    instance->flushRequests = 0;
    const LPARAM at = MAKELPARAM(8 + 12, 8 + 12);
    PostMessageW(editor, WM_MOUSEMOVE, 0, at);
    PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(editor, WM_LBUTTONUP, 0, at);
    const auto clickDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(instance->flushRequests > 0 && instance->value(idOf(dovrik::bypassIndex)) == 1.0) &&
           std::chrono::steady_clock::now() < clickDeadline)
        pumpFor(20);
    EXPECT_EQ(instance->value(idOf(dovrik::bypassIndex)), 1.0) << "the click did not switch Bypass on";
    EXPECT_GT(instance->flushRequests, 0);
    OutputEvents out;
    instance->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(p, nullptr, out.list());
    std::string heard;
    for (const auto& event : out.received)
        heard += std::to_string(event.type) + ":" + std::to_string(event.id) +
                 (event.type == CLAP_EVENT_PARAM_VALUE ? "=" + std::to_string(event.value) : "") + " ";
    EXPECT_EQ(heard, "7:105 5:105=1.000000 8:105 "); // gesture begin, value, gesture end

    EXPECT_TRUE(gui->hide(p));
    gui->destroy(p);
    pumpFor(50);
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr) << "the editor's window outlived destroy()";
    DestroyWindow(host);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, ClapModule, ::testing::ValuesIn(deliverables), deliverableName);
