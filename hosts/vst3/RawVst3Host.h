// A small VST3 host on the bare interface headers, with nothing of the framework in it, for Linux and
// for Windows: it opens a built bundle's library, reaches its factory through GetPluginFactory, makes
// the processor component and the edit controller, connects them and calls them as a host does,
// including the calls a careless or hostile host makes. The host-level suite, the raw-host and
// Windows module tests, the fuzz targets and the instruction counts use it.
#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The interface's classes have no virtual destructors: objects are deleted by their owners.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace vst3host
{
using namespace Steinberg;

// The bundle's library path inside bundle (Contents/x86_64-linux/<name>.so, or
// Contents/x86_64-win/<name>.vst3 on Windows).
std::string libraryOf(const std::string& bundle);

// A stream over bytes in memory, as hosts hand them to setState and getState.
class MemoryStream : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    virtual ~MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> contents) : bytes(std::move(contents)) {}

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell(int64* pos) override;
    tresult PLUGIN_API getStreamSize(int64& size) override;
    tresult PLUGIN_API setStreamSize(int64 size) override;

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// The parameter changes of one block: one point per parameter, or any points a test sets.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    struct Queue final : Vst::IParamValueQueue
    {
        tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override;
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
        tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
        tresult PLUGIN_API addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) override;

        Vst::ParamID id = 0;
        std::vector<std::pair<int32, Vst::ParamValue>> points;
    };

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override;

    void add(Vst::ParamID id, Vst::ParamValue value, int32 offset = 0);
    void clear() { queues.clear(); }
    // The last value given for id, or a negative number when there is none.
    double lastValueOf(Vst::ParamID id) const;

    std::vector<Queue> queues;
};

// One loaded bundle. Keeps the library open until it is destroyed.
class Module
{
public:
    static std::unique_ptr<Module> load(const std::string& bundle, std::string& error);
    // The module's library itself, as a host finds it inside a bundle it has scanned.
    static std::unique_ptr<Module> loadLibrary(const std::string& library, std::string& error);
    ~Module();

    IPluginFactory* factory = nullptr;

private:
    void* handle = nullptr;
};

// One plug-in instance: the component with its processor side and the controller, initialised and
// connected to each other.
class Instance
{
public:
    static std::unique_ptr<Instance> create(Module& module, std::string& error);
    ~Instance();

    // setupProcessing at rate and maximum block (32-bit samples, realtime), activateBus for the
    // audio input and output, then setActive and setProcessing. False when any of them is refused.
    bool start(double rate, int32 maxBlock);
    tresult setup(double rate, int32 maxBlock, int32 sampleSize = Vst::kSample32);

    // process() of numChannels channels of frames samples, from inputs into outputs (either may be
    // null as a whole), with changes (may be null).
    tresult process(float** inputs, float** outputs, int32 numChannels, int32 frames,
                    Vst::IParameterChanges* changes = nullptr, Vst::IParameterChanges* outChanges = nullptr);
    // The same with a second input bus, the key, of keyChannels runs (key null: its buffers null).
    tresult processWithKey(float** inputs, float** outputs, int32 numChannels, float** key, int32 keyChannels,
                           int32 frames, Vst::IParameterChanges* changes = nullptr);

    std::vector<std::uint8_t> getState();
    tresult setState(std::vector<std::uint8_t> bytes);

    // The controller's parameter IDs, in its order, without the program-change parameter (the
    // program list's, which a host reaches through IUnitInfo): the plug-in's own parameters.
    std::vector<Vst::ParamID> parameterIds();
    // The program-change parameter's ID (ParameterInfo::kIsProgramChange), or kNoParamId.
    Vst::ParamID programChangeId();

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::ProcessContext context{};

private:
    // One process() call: the main bus, and the key's as a second input bus unless keyChannels < 0.
    tresult processBuses(float** inputs, float** outputs, int32 numChannels, float** key, int32 keyChannels,
                         int32 frames, Vst::IParameterChanges* changes, Vst::IParameterChanges* outChanges);

    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};
} // namespace vst3host
#pragma GCC diagnostic pop
