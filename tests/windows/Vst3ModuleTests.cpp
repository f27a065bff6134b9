// Both Windows VST3 modules loaded as a Windows host loads them, through our VST3 host (hosts/vst3):
// LoadLibrary on the bundle's module, InitDll, GetPluginFactory, the component and its controller
// made from the factory and connected. Beside each the deliverable's VST 2.4 DLL, loaded through
// VSTPluginMain: the same class IDs, parameters, flags, defaults and texts, a saved state whose texts
// the controller shows again in a fresh instance, no announcements while processing, and the editor
// shown in a window of ours with its pixels read back. The editor needs an X display under Wine
// (CTest runs it under xvfb-run). The audio against the VST 2.4 DLL and the allocations of process()
// are the host-level suite's cases (tests/suite), which run here too.
#include "PluginHost.h"
#include "RawVst3Host.h"

#include <pluginterfaces/gui/iplugview.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;
using dovrik::vst2host::LoadedPlugin;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int maxBlock = 512;
constexpr int numParameters = 6;
constexpr int bypassIndex = 5;

struct Deliverable
{
    const char* name;
    const char* testName;
    const char* module; // the DLL inside the bundle
    const char* vst2;
    int channels;
    const char* uniqueId; // the VST 2.4 unique ID's bytes in hex
};

const Deliverable deliverables[] = {
    {"Dovrik Compressor Stereo", "Stereo", DOVRIK_STEREO_VST3_MODULE, DOVRIK_STEREO_PLUGIN, 2, "44764353"},
    {"Dovrik Compressor Mono", "Mono", DOVRIK_MONO_VST3_MODULE, DOVRIK_MONO_PLUGIN, 1, "4476434D"},
};

void PrintTo(const Deliverable& d, std::ostream* out)
{
    *out << d.testName;
}

std::string narrow(const Vst::TChar* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// The format's interfaces are COM-style, ended by release(), without virtual destructors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// What the controller tells the host about its parameters, counted. Lives on the test's stack: the
// plug-in may count references but never frees it.
class CountingHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface(const TUID wanted, void** object) override
    {
        if (FUnknownPrivate::iidEqual(wanted, Vst::IComponentHandler::iid) ||
            FUnknownPrivate::iidEqual(wanted, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return count(); }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return count(); }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return count(); }
    tresult PLUGIN_API restartComponent(int32) override { return count(); }

    std::atomic<int> calls{0};

private:
    tresult count()
    {
        ++calls;
        return kResultOk;
    }
};
#pragma GCC diagnostic pop

struct Releaser
{
    void operator()(FUnknown* object) const
    {
        if (object != nullptr)
            object->release();
    }
};

// The text the controller shows for a parameter's present value.
std::string textOf(vst3host::Instance& instance, Vst::ParamID id)
{
    Vst::String128 string{};
    instance.controller->getParamStringByValue(id, instance.controller->getParamNormalized(id), string);
    return narrow(string);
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

class Vst3Module : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        std::string error;
        module = vst3host::Module::loadLibrary(GetParam().module, error);
        ASSERT_NE(module, nullptr) << GetParam().module << ": " << error;
    }

    std::unique_ptr<vst3host::Instance> instance()
    {
        std::string error;
        auto made = vst3host::Instance::create(*module, error);
        EXPECT_NE(made, nullptr) << error;
        if (made != nullptr)
            ids = made->parameterIds();
        // The six, then the key input's Sidechain switch.
        EXPECT_EQ(ids.size(), static_cast<std::size_t>(numParameters) + 1);
        return made != nullptr && ids.size() == numParameters + 1 ? std::move(made) : nullptr;
    }

    std::unique_ptr<LoadedPlugin> vst2()
    {
        std::string error;
        auto plugin = LoadedPlugin::load(GetParam().vst2, error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    // One block of frames samples in place in buffers, with changes; they are cleared after it.
    tresult process(vst3host::Instance& vst3, std::vector<float*>& buffers, int frames)
    {
        const auto result = vst3.process(buffers.data(), buffers.data(), GetParam().channels, frames,
                                         &changes, &outputChanges);
        changes.clear();
        return result;
    }

    std::unique_ptr<vst3host::Module> module;
    std::vector<Vst::ParamID> ids;
    vst3host::ParameterChanges changes;
    // The plug-in's own announcements, if any; room kept so that answering it never allocates.
    vst3host::ParameterChanges outputChanges;
};

TEST_P(Vst3Module, hasTheIdentityClassIdsAndParametersOfTheVst2Dll)
{
    IPluginFactory& factory = *module->factory;
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory.getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Dovrik Audio");

    // The class IDs hosts keep in their projects: the Linux build's.
    std::vector<std::string> classes;
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info{};
        ASSERT_EQ(factory.getClassInfo(i, &info), kResultOk);
        // Windows lays the bytes of a class ID out as a COM GUID; its four 32-bit words are the same.
        const FUID id = FUID::fromTUID(info.cid);
        char hex[33];
        std::snprintf(hex, sizeof hex, "%08X%08X%08X%08X", id.getLong1(), id.getLong2(), id.getLong3(),
                      id.getLong4());
        classes.push_back(std::string(hex) + " " + info.category + " " + info.name);
    }
    const std::string uniqueId = GetParam().uniqueId;
    const std::vector<std::string> expected{
        "ABCDEF019182FAEB44766B41" + uniqueId + " Audio Module Class " + GetParam().name,
        "ABCDEF011234ABCD44766B41" + uniqueId + " Component Controller Class " + GetParam().name,
    };
    EXPECT_EQ(classes, expected);

    const auto vst3 = instance();
    const auto vst2 = this->vst2();
    ASSERT_TRUE(vst3 && vst2);
    // The main input and the key ("Sidechain", inactive by default).
    EXPECT_EQ(vst3->component->getBusCount(Vst::kAudio, Vst::kInput), 2);
    EXPECT_EQ(vst3->component->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    Vst::BusInfo bus{};
    ASSERT_EQ(vst3->component->getBusInfo(Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, GetParam().channels);

    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < numParameters; ++i)
    {
        const std::string name = vst2->getString(effGetParamName, i);
        SCOPED_TRACE(name);
        Vst::ParameterInfo info{};
        ASSERT_EQ(vst3->controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(narrow(info.title), name);
        EXPECT_EQ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, i == bypassIndex);
        EXPECT_FLOAT_EQ(static_cast<float>(info.defaultNormalizedValue), vst2->getParameter(i));
        for (double value : {0.0, 1.0, 0.5, unit(random), unit(random)})
        {
            Vst::String128 text{};
            ASSERT_EQ(vst3->controller->getParamStringByValue(info.id, value, text), kResultOk);
            vst2->setParameter(i, static_cast<float>(value));
            EXPECT_EQ(narrow(text), vst2->getString(effGetParamDisplay, i)) << "at " << value;
        }
    }
    // Typed-in values take the unit as the VST 2.4 DLL's do.
    Vst::ParamValue typed = -1.0;
    Vst::String128 typedText{};
    const char* threshold = "-12 dB";
    for (int k = 0; threshold[k] != 0; ++k)
        typedText[k] = static_cast<Vst::TChar>(threshold[k]);
    ASSERT_EQ(vst3->controller->getParamValueByString(ids[1], typedText, typed), kResultOk);
    vst2->setParameter(1, static_cast<float>(typed));
    EXPECT_EQ(vst2->getString(effGetParamDisplay, 1), "-12.0 dB");
}

TEST_P(Vst3Module, restoresItsSavedStateIntoAFreshInstance)
{
    std::vector<std::uint8_t> state;
    std::vector<std::string> texts;
    {
        const auto first = instance();
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->start(sampleRate, maxBlock));
        const double values[numParameters] = {0.8, 0.3, 0.1, 0.9, 0.65, 1.0};
        for (int i = 0; i < numParameters; ++i)
            changes.add(ids[static_cast<std::size_t>(i)], values[i]);
        std::vector<float> silence(maxBlock);
        std::vector<float*> buffers(static_cast<std::size_t>(GetParam().channels), silence.data());
        ASSERT_EQ(process(*first, buffers, 64), kResultOk);
        state = first->getState();
        ASSERT_FALSE(state.empty());
        for (int i = 0; i < numParameters; ++i)
        {
            first->controller->setParamNormalized(ids[static_cast<std::size_t>(i)], values[i]);
            texts.push_back(textOf(*first, ids[static_cast<std::size_t>(i)]));
        }
    }
    const auto second = instance();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->setState(state), kResultOk);
    // The framework's controller takes the values from its processor; the guard answers that the
    // controller took the state.
    vst3host::MemoryStream forController(state);
    EXPECT_EQ(second->controller->setComponentState(&forController), kResultOk);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(textOf(*second, ids[static_cast<std::size_t>(i)]), texts[static_cast<std::size_t>(i)])
            << "parameter " << i;
    // What the VST 2.4 DLL shows for the same values.
    EXPECT_EQ(texts[bypassIndex], "On");
}

// A host hears of a parameter only when the user changed it: processing, its own changes sent in
// the blocks included, announces nothing, neither through the component handler nor as output
// parameter changes.
TEST_P(Vst3Module, announcesNoParameterChangeWhileItProcesses)
{
    const auto vst3 = instance();
    ASSERT_TRUE(vst3);
    CountingHandler handler;
    ASSERT_EQ(vst3->controller->setComponentHandler(&handler), kResultOk);
    ASSERT_TRUE(vst3->start(sampleRate, maxBlock));
    outputChanges.queues.reserve(numParameters);
    std::vector<float> buffer(maxBlock);
    std::vector<float*> buffers(static_cast<std::size_t>(GetParam().channels), buffer.data());
    for (int block = 0; block < 50; ++block)
    {
        if (block % 10 == 0)
            changes.add(ids[static_cast<std::size_t>(block / 10 % numParameters)], 0.25);
        buffer[0] = 0.5f;
        ASSERT_EQ(process(*vst3, buffers, maxBlock), kResultOk);
    }
    pumpFor(100);
    EXPECT_EQ(handler.calls.load(), 0);
    EXPECT_EQ(outputChanges.queues.size(), 0u);

    // A state the host loads asks nothing of the handler from inside that call (a host holding a
    // lock of its own there would wait for ever); a program the host chooses is announced to it.
    vst3host::MemoryStream state(vst3->getState());
    EXPECT_EQ(vst3->controller->setComponentState(&state), kResultOk);
    EXPECT_EQ(handler.calls.load(), 0);
    vst3->controller->setParamNormalized(vst3->programChangeId(), 0.5);
    pumpFor(100);
    EXPECT_GT(handler.calls.load(), 0);
    vst3->controller->setComponentHandler(nullptr);
}

// The editor in a window of ours, as a Windows host shows a VST3 editor: createView, the HWND
// platform type, attached into the host's window; this thread pumps the window messages.
std::uint32_t pixelAt(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

TEST_P(Vst3Module, showsItsEditorInTheHostsWindowAndPaintsIt)
{
    if (std::getenv("DOVRIK_TEST_DISPLAY") == nullptr)
        GTEST_SKIP() << "no display to show the editor on";
    const auto vst3 = instance();
    ASSERT_TRUE(vst3);
    std::unique_ptr<IPlugView, Releaser> view(vst3->controller->createView(Vst::ViewType::kEditor));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 424);
    EXPECT_EQ(size.getHeight(), 414);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"DovrikVst3TestHost";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&windowClass);
    HWND host = CreateWindowExW(0, windowClass.lpszClassName, L"Dovrik VST3 test host", WS_POPUP | WS_VISIBLE,
                                0, 0, 424, 414, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(host, nullptr);
    UpdateWindow(host);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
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

    EXPECT_EQ(view->removed(), kResultOk);
    view.reset();
    pumpFor(50);
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr) << "the editor's window outlived removed()";
    DestroyWindow(host);
}

INSTANTIATE_TEST_SUITE_P(BothModules, Vst3Module, ::testing::ValuesIn(deliverables),
                         [](const auto& test) { return std::string(test.param.testName); });
} // namespace
