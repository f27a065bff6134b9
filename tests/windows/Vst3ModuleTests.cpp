// Both Windows VST3 modules loaded as a Windows host loads them, through a small host of ours on the
// format's interfaces: LoadLibrary on the bundle's module, InitDll, GetPluginFactory, the component
// and its controller made from the factory and connected. Beside each the deliverable's VST 2.4 DLL,
// loaded through VSTPluginMain: the same identity, parameters and texts, the same audio bit for bit
// (both are this build's code), no announcements while processing, a saved state that restores
// into a fresh instance, the allocations of process() counted through the module's imports, and the
// editor shown in a window of ours with its pixels read back. The editor needs an X display under Wine (CTest
// runs it under xvfb-run).
#define INIT_CLASS_IID
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include "ImportCounter.h"
#include "PluginHost.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;
using dovrik::vst2host::LoadedPlugin;
using dovrik_windows_test::ImportCounter;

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

struct Releaser
{
    void operator()(FUnknown* object) const
    {
        if (object != nullptr)
            object->release();
    }
};
template <class T> using Ptr = std::unique_ptr<T, Releaser>;

template <class T> Ptr<T> query(FUnknown* object)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(T::iid, &found) != kResultOk)
        return nullptr;
    return Ptr<T>(static_cast<T*>(found));
}

std::string narrow(const Vst::TChar* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// The objects below live on the test's stack: the plug-in may count references but never frees them.
// The format's interfaces are COM-style, ended by release(), without virtual destructors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Interface> class StackObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface(const TUID wanted, void** object) override
    {
        if (FUnknownPrivate::iidEqual(wanted, Interface::iid) ||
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
};

class MemoryStream : public StackObject<IBStream>
{
public:
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(numBytes, 0)), bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32>(n);
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto n = static_cast<std::size_t>(std::max(numBytes, 0));
        if (bytes.size() < at + n)
            bytes.resize(at + n);
        std::memcpy(bytes.data() + at, buffer, n);
        at += n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = static_cast<int32>(n);
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet   ? 0
                          : mode == kIBSeekCur ? static_cast<int64>(at)
                                               : static_cast<int64>(bytes.size());
        if (base + pos < 0 || base + pos > static_cast<int64>(bytes.size()))
            return kInvalidArgument;
        at = static_cast<std::size_t>(base + pos);
        if (result != nullptr)
            *result = static_cast<int64>(at);
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        *pos = static_cast<int64>(at);
        return kResultOk;
    }
    void rewind() { at = 0; }

    std::vector<char> bytes;

private:
    std::size_t at = 0;
};

// One value per changed parameter, at the block's first sample: what a host sends for a change the
// user made between two blocks. Fixed capacity, so the host side allocates nothing while processing.
class ValueQueue : public StackObject<Vst::IParamValueQueue>
{
public:
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id = 0;
    double value = 0.0;
};

class ParameterChanges : public StackObject<Vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < count ? &queues[static_cast<std::size_t>(index)] : nullptr;
    }
    // Output changes: the plug-in announcing a value to the host. Counted, never taken.
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override
    {
        ++announced;
        return nullptr;
    }

    void add(Vst::ParamID id, double value)
    {
        auto& queue = queues[static_cast<std::size_t>(count++)];
        queue.id = id;
        queue.value = value;
    }
    void clear() { count = 0; }

    int announced = 0;

private:
    std::array<ValueQueue, 8> queues;
    int32 count = 0;
};

// What the controller tells the host about its parameters, counted.
class CountingHandler : public StackObject<Vst::IComponentHandler>
{
public:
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

// One instance of a module: component and controller, initialised and connected as a host does.
class Vst3Instance
{
public:
    explicit Vst3Instance(IPluginFactory& factory)
    {
        PClassInfo info{};
        for (int32 i = 0; i < factory.countClasses(); ++i)
            if (factory.getClassInfo(i, &info) == kResultOk &&
                std::strcmp(info.category, kVstAudioEffectClass) == 0)
                break;
        void* object = nullptr;
        if (factory.createInstance(info.cid, Vst::IComponent::iid, &object) != kResultOk)
            return;
        component.reset(static_cast<Vst::IComponent*>(object));
        if (component->initialize(nullptr) != kResultOk)
            return;
        TUID controllerId{};
        if (component->getControllerClassId(controllerId) != kResultOk ||
            factory.createInstance(controllerId, Vst::IEditController::iid, &object) != kResultOk)
            return;
        controller.reset(static_cast<Vst::IEditController*>(object));
        if (controller->initialize(nullptr) != kResultOk)
            return;
        componentPoint = query<Vst::IConnectionPoint>(component.get());
        controllerPoint = query<Vst::IConnectionPoint>(controller.get());
        if (componentPoint && controllerPoint)
        {
            componentPoint->connect(controllerPoint.get());
            controllerPoint->connect(componentPoint.get());
        }
        processor = query<Vst::IAudioProcessor>(component.get());
        for (int32 i = 0; i < controller->getParameterCount() && i < numParameters; ++i)
        {
            Vst::ParameterInfo parameter{};
            controller->getParameterInfo(i, parameter);
            ids.push_back(parameter.id);
        }
    }

    ~Vst3Instance()
    {
        if (processing)
        {
            processor->setProcessing(false);
            component->setActive(false);
        }
        if (componentPoint && controllerPoint)
        {
            componentPoint->disconnect(controllerPoint.get());
            controllerPoint->disconnect(componentPoint.get());
        }
        componentPoint.reset();
        controllerPoint.reset();
        processor.reset();
        if (controller)
            controller->terminate();
        if (component)
            component->terminate();
    }

    bool ready() const { return processor && ids.size() == numParameters; }

    void startProcessing(int channels)
    {
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        EXPECT_EQ(component->setActive(true), kResultOk);
        processor->setProcessing(true);
        processing = true;
        numChannels = channels;
    }

    // Audio thread.
    tresult process(float** inputs, float** outputs, int frames)
    {
        Vst::AudioBusBuffers in{}, out{};
        in.numChannels = numChannels;
        in.channelBuffers32 = inputs;
        out.numChannels = numChannels;
        out.channelBuffers32 = outputs;
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outputChanges;
        const auto result = processor->process(data);
        changes.clear();
        return result;
    }

    std::string text(int index)
    {
        const auto id = ids[static_cast<std::size_t>(index)];
        Vst::String128 string{};
        controller->getParamStringByValue(id, controller->getParamNormalized(id), string);
        return narrow(string);
    }

    Ptr<Vst::IComponent> component;
    Ptr<Vst::IEditController> controller;
    Ptr<Vst::IAudioProcessor> processor;
    std::vector<Vst::ParamID> ids;
    ParameterChanges changes, outputChanges;

private:
    Ptr<Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool processing = false;
    int numChannels = 0;
};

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
        library = LoadLibraryA(GetParam().module);
        ASSERT_NE(library, nullptr) << GetParam().module << ": error " << GetLastError();
        const auto initDll =
            reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "InitDll")));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(library, "GetPluginFactory")));
        ASSERT_TRUE(initDll && getFactory);
        ASSERT_TRUE(initDll());
        initialised = true;
        factory.reset(getFactory());
        ASSERT_NE(factory, nullptr);
    }

    void TearDown() override
    {
        factory.reset();
        if (initialised)
            reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "ExitDll")))();
        if (library != nullptr)
            FreeLibrary(library);
    }

    std::unique_ptr<Vst3Instance> instance()
    {
        auto made = std::make_unique<Vst3Instance>(*factory);
        EXPECT_TRUE(made->ready());
        return made->ready() ? std::move(made) : nullptr;
    }

    std::unique_ptr<LoadedPlugin> vst2()
    {
        std::string error;
        auto plugin = LoadedPlugin::load(GetParam().vst2, error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    HMODULE library = nullptr;
    bool initialised = false;
    Ptr<IPluginFactory> factory;
};

TEST_P(Vst3Module, hasTheIdentityClassIdsAndParametersOfTheVst2Dll)
{
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Dovrik Audio");

    // The class IDs hosts keep in their projects: the Linux build's.
    std::vector<std::string> classes;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info{};
        ASSERT_EQ(factory->getClassInfo(i, &info), kResultOk);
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
    EXPECT_EQ(vst3->component->getBusCount(Vst::kAudio, Vst::kInput), 1);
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
    ASSERT_EQ(vst3->controller->getParamValueByString(vst3->ids[1], typedText, typed), kResultOk);
    vst2->setParameter(1, static_cast<float>(typed));
    EXPECT_EQ(vst2->getString(effGetParamDisplay, 1), "-12.0 dB");
}

TEST_P(Vst3Module, processesBitIdenticallyToTheVst2DllOverRandomBlocksAndParameterChanges)
{
    const auto vst3 = instance();
    const auto vst2 = this->vst2();
    ASSERT_TRUE(vst3 && vst2);
    const int channels = GetParam().channels;
    vst3->startProcessing(channels);
    vst2->open(sampleRate, maxBlock);

    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f), unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> length(1, maxBlock);
    using Channels = std::vector<std::vector<float>>;
    Channels in(static_cast<std::size_t>(channels), std::vector<float>(maxBlock));
    Channels out3 = in, out2 = in;
    const auto pointers = [](Channels& c)
    {
        std::vector<float*> p;
        for (auto& channel : c)
            p.push_back(channel.data());
        return p;
    };
    auto inputs = pointers(in), outputs3 = pointers(out3), outputs2 = pointers(out2);
    long differing = 0;
    for (int block = 0; block < 400; ++block)
    {
        // Loud and quiet stretches, so the compressor attacks and releases.
        const float level = (block / 20) % 2 == 0 ? 1.0f : 0.03f;
        for (auto& channel : in)
            for (float& x : channel)
                x = level * sample(random);
        if (block % 30 == 0)
        {
            const float on = static_cast<float>((block / 30) % 2);
            vst3->changes.add(vst3->ids[bypassIndex], on);
            vst2->setParameter(bypassIndex, on);
        }
        else if (block % 3 == 0)
        {
            const int index = static_cast<int>(random() % 5);
            const float value = unit(random);
            vst3->changes.add(vst3->ids[static_cast<std::size_t>(index)], value);
            vst2->setParameter(index, value);
        }
        const int frames = length(random);
        ASSERT_EQ(vst3->process(inputs.data(), outputs3.data(), frames), kResultOk);
        vst2->processReplacing(inputs.data(), outputs2.data(), frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                differing += std::memcmp(&out3[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)],
                                         &out2[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)],
                                         sizeof(float)) != 0;
    }
    EXPECT_EQ(differing, 0) << "samples that differ in their bits";
}

TEST_P(Vst3Module, restoresItsSavedStateIntoAFreshInstance)
{
    MemoryStream state;
    std::vector<std::string> texts;
    {
        const auto first = instance();
        ASSERT_TRUE(first);
        first->startProcessing(GetParam().channels);
        const double values[numParameters] = {0.8, 0.3, 0.1, 0.9, 0.65, 1.0};
        for (int i = 0; i < numParameters; ++i)
            first->changes.add(first->ids[static_cast<std::size_t>(i)], values[i]);
        std::vector<float> silence(maxBlock);
        std::vector<float*> buffers(static_cast<std::size_t>(GetParam().channels), silence.data());
        ASSERT_EQ(first->process(buffers.data(), buffers.data(), 64), kResultOk);
        ASSERT_EQ(first->component->getState(&state), kResultOk);
        ASSERT_FALSE(state.bytes.empty());
        for (int i = 0; i < numParameters; ++i)
        {
            first->controller->setParamNormalized(first->ids[static_cast<std::size_t>(i)], values[i]);
            texts.push_back(first->text(i));
        }
    }
    const auto second = instance();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->component->setState(&state), kResultOk);
    state.rewind();
    // The framework's controller takes the values from its processor; the guard answers that the
    // controller took the state.
    EXPECT_EQ(second->controller->setComponentState(&state), kResultOk);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(second->text(i), texts[static_cast<std::size_t>(i)]) << "parameter " << i;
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
    vst3->startProcessing(GetParam().channels);
    std::vector<float> buffer(maxBlock);
    std::vector<float*> buffers(static_cast<std::size_t>(GetParam().channels), buffer.data());
    for (int block = 0; block < 50; ++block)
    {
        if (block % 10 == 0)
            vst3->changes.add(vst3->ids[static_cast<std::size_t>(block / 10 % numParameters)], 0.25);
        buffer[0] = 0.5f;
        ASSERT_EQ(vst3->process(buffers.data(), buffers.data(), maxBlock), kResultOk);
    }
    pumpFor(100);
    EXPECT_EQ(handler.calls.load(), 0);
    EXPECT_EQ(vst3->outputChanges.announced, 0);

    // The host loading a state is told to refresh its view of the values: the handler is reached.
    MemoryStream state;
    ASSERT_EQ(vst3->component->getState(&state), kResultOk);
    state.rewind();
    vst3->controller->setComponentState(&state);
    EXPECT_GT(handler.calls.load(), 0);
    vst3->controller->setComponentHandler(nullptr);
}

// No process call allocates, through parameter changes and blocks of two lengths: counted through
// every allocation function the module imports (ImportCounter.h); the host side here allocates
// nothing.
TEST_P(Vst3Module, allocatesNothingPerProcessCall)
{
    const ImportCounter counter(std::filesystem::path(GetParam().module).filename().wstring());
    ASSERT_FALSE(counter.functions().empty());
    const auto vst3 = instance();
    ASSERT_TRUE(vst3);
    vst3->startProcessing(GetParam().channels);
    std::vector<float> buffer(maxBlock, 0.25f);
    std::vector<float*> buffers(static_cast<std::size_t>(GetParam().channels), buffer.data());
    for (int i = 0; i < 4; ++i)
        vst3->process(buffers.data(), buffers.data(), maxBlock);

    constexpr int calls = 100;
    ImportCounter::start();
    for (int i = 0; i < calls; ++i)
    {
        if (i % 10 == 0)
            vst3->changes.add(vst3->ids[static_cast<std::size_t>(i % 5)], 0.1 * (i / 10));
        vst3->process(buffers.data(), buffers.data(), i % 2 == 0 ? maxBlock : 37);
    }
    const auto perCall = static_cast<double>(ImportCounter::stop()) / calls;
    RecordProperty("allocations_per_process_call", std::to_string(perCall));
    std::printf("%s: %.2f allocations per process()\n", GetParam().name, perCall);
    EXPECT_EQ(perCall, 0.0);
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
    Ptr<IPlugView> view(vst3->controller->createView(Vst::ViewType::kEditor));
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
