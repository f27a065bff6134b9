// The VST3 state streams: any bytes handed to the component's setState (whole, or through a stream
// that reads in odd pieces), then the controller's setComponentState and setState, as a host
// restores a project. The property: no crash, hang or sanitizer report; afterwards every controller
// value reads 0..1, the state saves again, and the audio is finite.
#include "Vst3FuzzSupport.h"

#include <algorithm>
#include <vector>

namespace
{
using namespace Steinberg;

// A host stream that hands over at most a few bytes per read and may claim any size.
class TrickleStream final : public vst3host::MemoryStream
{
public:
    TrickleStream(std::vector<std::uint8_t> bytes, int32 piece)
        : vst3host::MemoryStream(std::move(bytes)), step(piece)
    {
    }
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        return vst3host::MemoryStream::read(buffer, std::min(numBytes, step), numBytesRead);
    }

private:
    int32 step;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool mono = data.ConsumeBool();
    const bool trickle = data.ConsumeBool();
    const int32 piece = data.ConsumeIntegralInRange<int32>(1, 64);
    const std::vector<std::uint8_t> state = data.ConsumeRemainingBytes<std::uint8_t>();

    auto instance = dovrik_fuzz::vst3Instance(mono);
    if (trickle)
    {
        TrickleStream stream(state, piece);
        instance->component->setState(&stream);
    }
    else
        instance->setState(state);
    vst3host::MemoryStream forController(state);
    instance->controller->setComponentState(&forController);
    vst3host::MemoryStream controllerState(state);
    instance->controller->setState(&controllerState);
    dovrik_fuzz::checkControllerValues(*instance);
    dovrik_fuzz::check(!instance->getState().empty(), "the state saves again");

    const int channels = mono ? 1 : 2;
    dovrik_fuzz::check(instance->start(48000.0, 256), "the instance starts");
    std::vector<float> left(256), right(256), outLeft(256), outRight(256);
    for (int i = 0; i < 256; ++i)
        left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] =
            0.8f * std::sin(0.02f * static_cast<float>(i));
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    for (int block = 0; block < 4; ++block)
        instance->process(in, out, channels, 256);
    dovrik_fuzz::check(dovrik_fuzz::allFinite(outLeft.data(), 256) &&
                           dovrik_fuzz::allFinite(outRight.data(), 256),
                       "finite audio after any state");
    return 0;
}
