// The calls a careless or hostile host makes, each as the VST 2.4 build answers the same fault:
// refused (kResultFalse, kInvalidArgument), processed in pieces, or held in range. None may crash,
// hang, throw into the host or write outside a buffer (the same cases run under ASan + UBSan).

#include "Vst3TestSupport.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <climits>
#include <cstdint>
#include <limits>

using namespace vst3_test;
using namespace Steinberg;

// The interface's classes have no virtual destructors; the hostile host's own live on its stack.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace
{
class Vst3Hostile : public ::testing::TestWithParam<Deliverable>
{
};

bool allFinite(const Channels& c, int frames)
{
    for (const auto& channel : c.data)
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(channel[static_cast<std::size_t>(i)]))
                return false;
    return true;
}

// The wrapper takes the 64-bit size in front of its marker as it finds it; sizes that reach past
// the start of the state made it read far beyond the buffer.
TEST_P(Vst3Hostile, refusesASavedStateWhosePrivateDataTrailerDoesNotFit)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    const auto before = plugin->getState();
    ASSERT_FALSE(before.empty());

    const char marker[] = "JUCEPrivateData";
    for (const std::uint64_t size : {std::uint64_t{0xffffffffffffffff}, std::uint64_t{1} << 63,
                                     std::uint64_t{57}, std::uint64_t{65}, std::uint64_t{0x7fffffff}})
    {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> state(87 - 8 - (sizeof marker - 1), 'x');
        for (int i = 0; i < 8; ++i)
            state.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        state.insert(state.end(), marker, marker + sizeof marker - 1);
        ASSERT_EQ(state.size(), 87u);
        EXPECT_EQ(plugin->setState(state), kResultFalse);
        EXPECT_EQ(plugin->getState(), before);
    }
    // The same trailer with a size that fits is the wrapper's own format: the state before it is
    // the processor's.
    EXPECT_EQ(plugin->setState(before), kResultOk);
    EXPECT_EQ(plugin->component->setState(nullptr), kInvalidArgument);
}

// Streams that never end, claim to have read more than they were asked for, or cannot seek to
// their start: refused, within bounded time and memory, with the settings unchanged.
TEST_P(Vst3Hostile, refusesStateStreamsThatLieAboutWhatTheyRead)
{
    struct LyingStream final : vst3host::MemoryStream
    {
        enum class Lie
        {
            endless,
            overclaims,
            cannotSeek
        } lie;
        explicit LyingStream(Lie how) : lie(how) {}
        tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            std::memset(buffer, 'x', static_cast<std::size_t>(numBytes));
            if (numBytesRead != nullptr)
                *numBytesRead = lie == Lie::overclaims ? numBytes * 2 : numBytes;
            return kResultOk;
        }
        tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
        {
            return lie == Lie::cannotSeek ? kResultFalse : vst3host::MemoryStream::seek(pos, mode, result);
        }
    };
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    const auto before = plugin->getState();
    for (const auto lie :
         {LyingStream::Lie::endless, LyingStream::Lie::overclaims, LyingStream::Lie::cannotSeek})
    {
        LyingStream stream(lie);
        EXPECT_EQ(plugin->component->setState(&stream), kResultFalse);
        EXPECT_EQ(plugin->getState(), before);
    }
}

// Blocks longer than the largest the host announced, or after a maximum of 1, are processed whole,
// bit for bit as the VST 2.4 build processes the same samples.
TEST_P(Vst3Hostile, processesBlocksLongerThanTheAnnouncedMaximumAsTheVst2BuildDoes)
{
    struct Case
    {
        int announced;
        std::vector<int> blocks;
    };
    for (const Case& c : {Case{512, {600, 4096, 512, 1}}, Case{1, {3000, 1, 2}}, Case{64, {5000, 70}}})
    {
        SCOPED_TRACE(c.announced);
        auto plugin = load(GetParam());
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(plugin->start(sampleRate, c.announced));
        auto vst2 = loadVst2(GetParam(), c.announced);
        ASSERT_TRUE(vst2);
        int block = 0;
        for (const int frames : c.blocks)
        {
            Channels in(GetParam().channels, frames);
            Channels out(GetParam().channels, frames);
            Channels in2(GetParam().channels, frames);
            Channels out2(GetParam().channels, frames);
            fillSignal(in, frames, block);
            fillSignal(in2, frames, block++);
            EXPECT_EQ(plugin->process(in.get(), out.get(), GetParam().channels, frames), kResultOk);
            vst2->processReplacing(in2.get(), out2.get(), frames);
            EXPECT_EQ(differingChannels(out, out2, frames), 0) << frames << " frames";
        }
    }
}

TEST_P(Vst3Hostile, refusesToProcessBeforeItIsActiveAndWritesSilence)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin->setup(sampleRate, maxBlock), kResultOk);
    ASSERT_EQ(plugin->component->activateBus(Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
    ASSERT_EQ(plugin->component->activateBus(Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
    Channels in(GetParam().channels, 4096);
    Channels out(GetParam().channels, 4096);
    fillSignal(in, 4096, 0);
    for (auto& channel : out.data)
        std::fill(channel.begin(), channel.end(), 1.0f);
    EXPECT_EQ(plugin->process(in.get(), out.get(), GetParam().channels, 4096), kResultFalse);
    for (const auto& channel : out.data)
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.0f), 4096);
}

// As the wrapper has always done: an input bus the host has not activated is silence, an output
// bus it has not activated is left as it is.
TEST_P(Vst3Hostile, readsSilenceFromAnInactiveInputAndLeavesAnInactiveOutputAlone)
{
    const int channels = GetParam().channels;
    auto plugin = load(GetParam());
    auto vst2 = loadVst2(GetParam());
    ASSERT_TRUE(plugin && vst2);
    ASSERT_EQ(plugin->setup(sampleRate, maxBlock), kResultOk);
    ASSERT_EQ(plugin->component->activateBus(Vst::kAudio, Vst::kOutput, 0, true), kResultTrue);
    ASSERT_EQ(plugin->component->setActive(true), kResultOk);
    Channels in(channels, maxBlock);
    Channels out(channels, maxBlock);
    Channels silence(channels, maxBlock);
    Channels out2(channels, maxBlock);
    fillSignal(in, maxBlock, 0);
    EXPECT_EQ(plugin->process(in.get(), out.get(), channels, maxBlock), kResultOk);
    vst2->processReplacing(silence.get(), out2.get(), maxBlock);
    EXPECT_EQ(differingChannels(out, out2, maxBlock), 0);

    ASSERT_EQ(plugin->component->setActive(false), kResultOk);
    ASSERT_EQ(plugin->component->activateBus(Vst::kAudio, Vst::kOutput, 0, false), kResultTrue);
    ASSERT_EQ(plugin->component->setActive(true), kResultOk);
    for (auto& channel : out.data)
        std::fill(channel.begin(), channel.end(), 0.25f);
    plugin->process(in.get(), out.get(), channels, maxBlock);
    for (const auto& channel : out.data)
        EXPECT_EQ(std::count(channel.begin(), channel.end(), 0.25f), maxBlock);
}

TEST_P(Vst3Hostile, takesNegativeCountsAndMissingBuffersWithoutTouchingMemory)
{
    auto plugin = start(GetParam());
    ASSERT_TRUE(plugin);
    const int channels = GetParam().channels;
    Channels in(channels, maxBlock);
    Channels out(channels, maxBlock);
    fillSignal(in, maxBlock, 0);
    EXPECT_EQ(plugin->process(in.get(), out.get(), channels, -1), kInvalidArgument);
    EXPECT_EQ(plugin->process(in.get(), out.get(), channels, INT_MIN), kInvalidArgument);

    // A bus of one whose channel array is null: inputs read silence, outputs are not there.
    EXPECT_EQ(plugin->process(nullptr, out.get(), channels, maxBlock), kResultOk);
    EXPECT_TRUE(allFinite(out, maxBlock));
    EXPECT_EQ(plugin->process(in.get(), nullptr, channels, maxBlock), kInvalidArgument);

    // The bus arrays themselves null while their counts say 1.
    Vst::ProcessData data;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = maxBlock;
    data.numInputs = 1;
    data.numOutputs = 1;
    EXPECT_EQ(plugin->processor->process(data), kInvalidArgument);
    Vst::AudioBusBuffers outBus{};
    outBus.numChannels = channels;
    outBus.channelBuffers32 = out.get();
    data.outputs = &outBus;
    EXPECT_EQ(plugin->processor->process(data), kResultOk);
    EXPECT_TRUE(allFinite(out, maxBlock));
    // Fewer channels than the plug-in has, and a null channel among them.
    outBus.numChannels = channels - 1;
    EXPECT_EQ(plugin->processor->process(data), kResultOk);
    float* oneNull[2] = {nullptr, out.get()[channels - 1]};
    outBus.numChannels = channels;
    outBus.channelBuffers32 = oneNull;
    EXPECT_EQ(plugin->processor->process(data), kResultOk);
    // Processing continues normally afterwards.
    EXPECT_EQ(plugin->process(in.get(), out.get(), channels, maxBlock), kResultOk);
    EXPECT_TRUE(allFinite(out, maxBlock));
}

// Odd pointers as the VST 2.4 guard takes them: every channel the host can hear is what the VST 2.4
// build gives the same pointers.
TEST_P(Vst3Hostile, takesSharedAndCrossedBuffersAsTheVst2BuildDoes)
{
    if (GetParam().channels != 2)
        GTEST_SKIP() << "one channel has no other to share with";
    auto plugin = start(GetParam());
    auto vst2 = loadVst2(GetParam());
    ASSERT_TRUE(plugin && vst2);
    constexpr int frames = 1500;
    for (int layout = 0; layout < 3; ++layout)
    {
        SCOPED_TRACE(layout);
        Channels a(2, frames);
        Channels b(2, frames);
        fillSignal(a, frames, layout);
        fillSignal(b, frames, layout);
        // 0: both outputs one buffer; 1: output 0 is input 1; 2: the first input null.
        auto pointersFor = [&](Channels& c, std::vector<float*>& in, std::vector<float*>& out)
        {
            in = {c.get()[0], c.get()[1]};
            out = {c.get()[0], c.get()[1]};
            if (layout == 0)
                out[1] = out[0];
            else if (layout == 1)
                out = {c.get()[1], c.get()[0]};
            else
                in[0] = nullptr;
        };
        std::vector<float*> inA, outA, inB, outB;
        pointersFor(a, inA, outA);
        pointersFor(b, inB, outB);
        EXPECT_EQ(plugin->process(inA.data(), outA.data(), 2, frames), kResultOk);
        vst2->processReplacing(inB.data(), outB.data(), frames);
        EXPECT_EQ(differingChannels(a, b, frames), 0);
    }
}

TEST_P(Vst3Hostile, refusesAbsurdBlockSizesAndSampleRatesInSetupProcessing)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    for (const int block : {INT_MAX, -1000000, 0, -1, (1 << 20) + 1})
        EXPECT_EQ(plugin->setup(sampleRate, block), kInvalidArgument) << block;
    const double inf = std::numeric_limits<double>::infinity();
    for (const double rate : {0.0, -48000.0, 0.5, std::nan(""), inf, -inf, 1e12, 1.0e7 + 1.0})
        EXPECT_EQ(plugin->setup(rate, maxBlock), kInvalidArgument) << rate;
    EXPECT_EQ(plugin->setup(sampleRate, maxBlock, Vst::kSample64), kResultFalse);
    // The VST 2.4 build's range: 1 Hz..10 MHz.
    EXPECT_EQ(plugin->setup(1.0, maxBlock), kResultOk);
    EXPECT_EQ(plugin->setup(1.0e7, maxBlock), kResultOk);
    ASSERT_TRUE(plugin->start(sampleRate, maxBlock));
    Channels in(GetParam().channels, maxBlock);
    Channels out(GetParam().channels, maxBlock);
    fillSignal(in, maxBlock, 0);
    EXPECT_EQ(plugin->process(in.get(), out.get(), GetParam().channels, maxBlock), kResultOk);
    EXPECT_TRUE(allFinite(out, maxBlock));
}

// Out-of-range values in the block's parameter changes are held in 0..1, non-finite ones ignored:
// what is saved is what an in-range value would have saved.
TEST_P(Vst3Hostile, holdsQueuedParameterValuesInRangeAndIgnoresNonFiniteOnes)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double sent;
        double meant; // negative: ignored
    };
    for (const Case c : {Case{2.0, 1.0}, Case{-1.0, 0.0}, Case{1e30, 1.0}, Case{-1e30, 0.0}, Case{inf, -1},
                         Case{-inf, -1}, Case{std::nan(""), -1}})
    {
        SCOPED_TRACE(c.sent);
        auto hostile = start(GetParam());
        auto careful = start(GetParam());
        ASSERT_TRUE(hostile && careful);
        const auto ids = hostile->parameterIds();
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(numVst3Parameters));
        Channels in(GetParam().channels, maxBlock);
        Channels out(GetParam().channels, maxBlock);
        Channels out2(GetParam().channels, maxBlock);
        fillSignal(in, maxBlock, 0);

        vst3host::ParameterChanges sent;
        vst3host::ParameterChanges meant;
        for (std::size_t i = 0; i + 1 < ids.size(); ++i)
        {
            // A finite value first: a non-finite last point leaves the one before it.
            sent.add(ids[i], 0.3, 0);
            sent.add(ids[i], c.sent, 10);
            meant.add(ids[i], c.meant >= 0 ? c.meant : 0.3);
        }
        EXPECT_EQ(hostile->process(in.get(), out.get(), GetParam().channels, maxBlock, &sent), kResultOk);
        EXPECT_EQ(careful->process(in.get(), out2.get(), GetParam().channels, maxBlock, &meant), kResultOk);
        EXPECT_TRUE(allFinite(out, maxBlock));
        EXPECT_EQ(differingChannels(out, out2, maxBlock), 0);
        EXPECT_EQ(hostile->getState(), careful->getState());
    }
}

// Queues that claim any number of points and fail to give them, and change lists that claim any
// number of queues, change nothing and take no time.
TEST_P(Vst3Hostile, takesParameterQueuesThatLieAboutTheirLength)
{
    struct LyingQueue final : Vst::IParamValueQueue
    {
        tresult PLUGIN_API queryInterface(const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return count; }
        tresult PLUGIN_API getPoint(int32, int32&, Vst::ParamValue&) override { return kResultFalse; }
        tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }
        Vst::ParamID id = 0;
        int32 count = 0;
    };
    struct LyingChanges final : Vst::IParameterChanges
    {
        tresult PLUGIN_API queryInterface(const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        int32 PLUGIN_API getParameterCount() override { return count; }
        Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
        {
            return index % 2 == 0 ? &queue : nullptr;
        }
        Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override
        {
            return nullptr;
        }
        LyingQueue queue;
        int32 count = 0;
    };

    auto plugin = start(GetParam());
    auto fresh = start(GetParam());
    ASSERT_TRUE(plugin && fresh);
    Channels in(GetParam().channels, 64);
    Channels out(GetParam().channels, 64);
    LyingChanges changes;
    changes.queue.id = plugin->parameterIds()[1];
    for (const int32 queues : {INT_MAX, INT_MIN, -1, 3})
        for (const int32 points : {INT_MAX, INT_MIN, -1, 0, 100})
        {
            changes.count = queues;
            changes.queue.count = points;
            EXPECT_EQ(plugin->process(in.get(), out.get(), GetParam().channels, 64, &changes), kResultOk);
        }
    EXPECT_EQ(plugin->getState(), fresh->getState());
}

TEST_P(Vst3Hostile, ignoresNonFiniteControllerValuesAndHoldsTheOthersInRange)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    auto ids = plugin->parameterIds();
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(numVst3Parameters));
    // The program list's Program parameter too.
    ids.push_back(plugin->programChangeId());
    ASSERT_NE(ids.back(), Vst::kNoParamId);
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto id : ids)
    {
        const double before = plugin->controller->getParamNormalized(id);
        for (const double bad : {std::nan(""), inf, -inf})
        {
            EXPECT_NE(plugin->controller->setParamNormalized(id, bad), kResultOk);
            EXPECT_EQ(plugin->controller->getParamNormalized(id), before);
        }
        EXPECT_EQ(plugin->controller->setParamNormalized(id, 2.0), kResultOk);
        EXPECT_EQ(plugin->controller->getParamNormalized(id), 1.0);
        EXPECT_EQ(plugin->controller->setParamNormalized(id, -3.0), kResultOk);
        EXPECT_EQ(plugin->controller->getParamNormalized(id), 0.0);

        Vst::String128 text{};
        EXPECT_EQ(plugin->controller->getParamStringByValue(id, std::nan(""), text), kInvalidArgument);
        EXPECT_EQ(plugin->controller->getParamStringByValue(id, 0.5, nullptr), kInvalidArgument);
        const double plain = plugin->controller->normalizedParamToPlain(id, std::nan(""));
        EXPECT_TRUE(std::isfinite(plain));
        const double normal = plugin->controller->plainParamToNormalized(id, 1e300);
        EXPECT_TRUE(normal >= 0.0 && normal <= 1.0);
        Vst::ParamValue value = -1;
        EXPECT_EQ(plugin->controller->getParamValueByString(id, nullptr, value), kInvalidArgument);
        Vst::TChar unterminated[200];
        std::fill(std::begin(unterminated), std::end(unterminated), Vst::TChar{'1'});
        EXPECT_EQ(plugin->controller->getParamValueByString(id, unterminated, value), kInvalidArgument);
        Vst::TChar loneSurrogate[] = {'1', 0xd800, 0};
        EXPECT_EQ(plugin->controller->getParamValueByString(id, loneSurrogate, value), kInvalidArgument);
    }
    Vst::ParameterInfo info{};
    for (const int index : {-1, plugin->controller->getParameterCount(), 1000, INT_MIN})
        EXPECT_EQ(plugin->controller->getParameterInfo(index, info), kInvalidArgument) << index;
}

TEST_P(Vst3Hostile, refusesSpeakerArrangementsOfMoreThanEightChannelsOrWithTheTopBitSet)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    const Vst::SpeakerArrangement own =
        GetParam().channels == 2 ? Vst::SpeakerArr::kStereo : Vst::SpeakerArr::kMono;
    for (const Vst::SpeakerArrangement bad :
         {own | (Vst::SpeakerArrangement{1} << 63), Vst::SpeakerArrangement{1} << 63,
          ~Vst::SpeakerArrangement{0}, Vst::SpeakerArrangement{0x1ff}})
    {
        Vst::SpeakerArrangement in = bad;
        Vst::SpeakerArrangement out = own;
        EXPECT_EQ(plugin->processor->setBusArrangements(&in, 1, &out, 1), kResultFalse) << bad;
        in = own;
        out = bad;
        EXPECT_EQ(plugin->processor->setBusArrangements(&in, 1, &out, 1), kResultFalse) << bad;
    }
    EXPECT_EQ(plugin->processor->setBusArrangements(nullptr, 1, nullptr, 1), kInvalidArgument);
    EXPECT_EQ(plugin->processor->setBusArrangements(nullptr, -1, nullptr, 0), kInvalidArgument);
    Vst::SpeakerArrangement in = own;
    Vst::SpeakerArrangement out = own;
    EXPECT_EQ(plugin->processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    Vst::SpeakerArrangement read = 0;
    EXPECT_EQ(plugin->processor->getBusArrangement(Vst::kOutput, 5, read), kInvalidArgument);
    Vst::BusInfo bus{};
    EXPECT_EQ(plugin->component->getBusInfo(Vst::kAudio, Vst::kInput, -1, bus), kInvalidArgument);
    EXPECT_EQ(plugin->component->activateBus(Vst::kAudio, Vst::kInput, 7, 1), kInvalidArgument);
}

TEST_P(Vst3Hostile, refusesNullAndAbsurdArgumentsOfTheFactoryAndTheEditorView)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    auto* factory = plugin.module->factory;
    PClassInfo info{};
    EXPECT_EQ(factory->getClassInfo(-1, &info), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(2, &info), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    const TUID unknown = INLINE_UID(1, 2, 3, 4);
    EXPECT_NE(factory->createInstance(unknown, FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);

    EXPECT_EQ(plugin->controller->createView(nullptr), nullptr);
    EXPECT_EQ(plugin->controller->createView("editorX"), nullptr);
    IPlugView* view = plugin->controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kInvalidArgument);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kInvalidArgument);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(1), nullptr), kInvalidArgument);
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    ViewRect inverted{0, 0, -50, -50};
    EXPECT_EQ(view->onSize(&inverted), kInvalidArgument);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
    EXPECT_EQ(view->onWheel(std::numeric_limits<float>::quiet_NaN()), kInvalidArgument);
    ViewRect size{};
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.right - size.left, 424);
    EXPECT_EQ(size.bottom - size.top, 414);
    view->release();
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Vst3Hostile, ::testing::ValuesIn(deliverables), testName);
} // namespace
