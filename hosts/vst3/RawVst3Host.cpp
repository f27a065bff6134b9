// The interface IDs of every interface header included here are defined in this file (the editor's
// view among them, for the hosts that show it).
#define INIT_CLASS_IID
#include "RawVst3Host.h"

#include <pluginterfaces/gui/iplugview.h> // for the editor frames of the hosts that link this
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstunits.h> // for the program tests

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstring>

// The interface's classes have no virtual destructors: objects are deleted by their owners.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace vst3host
{
namespace
{
bool sameIid(const TUID a, const FUID& b)
{
    return FUnknownPrivate::iidEqual(a, b.toTUID());
}

// The host context handed to both halves of a plug-in at initialize. It knows its name and nothing
// else; a request for another interface or for a host-made object is refused.
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, Vst::IHostApplication::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The one object has static storage and is never deleted, so the count is a constant 1 and a
    // plug-in's addRef and release calls change nothing. queryInterface can therefore hand out
    // this without counting.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const char text[] = "raw host";
        // sizeof text counts the terminating zero, so nine characters are written for the eight of
        // the name and the string ends properly. The rest of the 128 is left untouched.
        for (std::size_t i = 0; i < sizeof text; ++i)
            name[i] = static_cast<Vst::TChar>(text[i]);
        return kResultOk;
    }
    // Plug-ins use this call to get message and attribute-list objects from the host. Here they
    // get none and must cope with the refusal.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
};

HostApplication hostApplication;

// Asks an object for another of its interfaces; null when the object is null or does not offer it.
// A successful queryInterface adds a reference, so the caller owns the returned pointer and must
// release it, as Instance's destructor does.
template <typename Interface> Interface* queryFrom(FUnknown* object)
{
    void* obj = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid, &obj) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(obj);
}
} // namespace

// Builds the path of the binary inside a bundle: on Linux "out/Foo.vst3" gives
// "out/Foo.vst3/Contents/x86_64-linux/Foo.so". The path must end in the five characters ".vst3",
// since that many are cut off without looking at them.
std::string libraryOf(const std::string& bundle)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // taken as the name.
    const auto slash = bundle.find_last_of('/');
    std::string name = bundle.substr(slash + 1);
    name = name.substr(0, name.size() - std::strlen(".vst3"));
#ifdef _WIN32
    return bundle + "/Contents/x86_64-win/" + name + ".vst3";
#else
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
#endif
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID targetIid, void** obj)
{
    // The stream has two interface bases, each with its own FUnknown part. The casts pick the
    // right subobject for the asked interface, and FUnknown goes through IBStream; a plain this
    // would not say which base is meant.
    if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, IBStream::iid))
        *obj = static_cast<IBStream*>(this);
    else if (sameIid(targetIid, ISizeableStream::iid))
        *obj = static_cast<ISizeableStream*>(this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}

// Gives what is left when more is asked, and still answers kResultOk: the caller learns of the end
// only from numBytesRead. With 10 bytes and position 8, a request for 5 copies 2.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // The inner min matters after a seek beyond the end: without it the unsigned subtraction would
    // wrap to a huge count. A negative request counts as 0.
    const auto n = std::min<std::size_t>(numBytes < 0 ? 0 : static_cast<std::size_t>(numBytes),
                                         bytes.size() - std::min(position, bytes.size()));
    if (n > 0)
        std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

// Overwrites from the position on and grows the buffer only when the write reaches past its end;
// bytes behind the written range stay.
tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    const auto n = static_cast<std::size_t>(numBytes);
    // After a seek past the end, resize fills the gap with zeros. With 4 bytes, position 6 and 3
    // to write, the size becomes 9 and bytes 4 and 5 are zero.
    if (bytes.size() < position + n)
        bytes.resize(position + n);
    std::memcpy(bytes.data() + position, buffer, n);
    position += n;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    // A mode other than current or end counts from the start of the stream.
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64>(position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(bytes.size());
    const int64 target = base + pos;
    // A target before the start is refused and the position stays as it was. A target past the end
    // is accepted: read then gives nothing, and write extends the buffer.
    if (target < 0)
        return kResultFalse;
    position = static_cast<std::size_t>(target);
    if (result != nullptr)
        *result = target;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::getStreamSize(int64& size)
{
    size = static_cast<int64>(bytes.size());
    return kResultOk;
}

// Cuts the buffer or extends it with zeros. The position does not move, so after a cut it may lie
// past the end, which read and write both handle.
tresult PLUGIN_API MemoryStream::setStreamSize(int64 size)
{
    if (size < 0)
        return kInvalidArgument;
    bytes.resize(static_cast<std::size_t>(size));
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::Queue::queryInterface(const TUID targetIid, void** obj)
{
    if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, Vst::IParamValueQueue::iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ParameterChanges::Queue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= static_cast<int32>(points.size()))
        return kResultFalse;
    sampleOffset = points[static_cast<std::size_t>(index)].first;
    value = points[static_cast<std::size_t>(index)].second;
    return kResultTrue;
}

// Appends at the end whatever the offset, so points keep the order of the calls and are not sorted
// by sample offset. The index given back is the point's place in that order.
tresult PLUGIN_API ParameterChanges::Queue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    index = static_cast<int32>(points.size());
    points.emplace_back(sampleOffset, value);
    return kResultTrue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID targetIid, void** obj)
{
    if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, Vst::IParameterChanges::iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// The pointer refers to an element of the queues vector: this object keeps ownership, and the
// pointer holds only as long as the vector does not reallocate.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= static_cast<int32>(queues.size()))
        return nullptr;
    return &queues[static_cast<std::size_t>(index)];
}

// What the plug-in calls during process to report a parameter. A second call with the same id gets
// the same queue, so there is one queue per id. When the reserved room is used up it gets null and
// index is left alone.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    for (std::size_t i = 0; i < queues.size(); ++i)
        if (queues[i].id == id)
        {
            index = static_cast<int32>(i);
            return &queues[i];
        }
    // Room kept beforehand (reserve), so that answering the plug-in's audio thread never allocates.
    if (queues.size() == queues.capacity())
        return nullptr;
    index = static_cast<int32>(queues.size());
    queues.emplace_back();
    queues.back().id = id;
    return &queues.back();
}

// The host's side of filling the list before a block. Unlike addParameterData it may grow the
// vector, which moves the queues and invalidates pointers handed out earlier, so do not call it
// while a plug-in holds one.
void ParameterChanges::add(Vst::ParamID id, Vst::ParamValue value, int32 offset)
{
    for (auto& queue : queues)
        if (queue.id == id)
        {
            queue.points.emplace_back(offset, value);
            return;
        }
    queues.emplace_back();
    queues.back().id = id;
    queues.back().points.emplace_back(offset, value);
}

// Takes the point added last, not the one with the highest offset: after (0, 0.2) and (64, 0.7)
// the answer is 0.7. Normalized values lie in 0 to 1, so -1.0 stands for no queue, or a queue
// without points.
double ParameterChanges::lastValueOf(Vst::ParamID id) const
{
    for (const auto& queue : queues)
        if (queue.id == id && !queue.points.empty())
            return queue.points.back().second;
    return -1.0;
}

std::unique_ptr<Module> Module::load(const std::string& bundle, std::string& error)
{
    return loadLibrary(libraryOf(bundle), error);
}

namespace
{
// A Windows host calls InitDll after LoadLibrary and ExitDll before FreeLibrary; a Linux host calls
// ModuleEntry (with the library's handle) after dlopen and ModuleExit before dlclose.
#ifdef _WIN32
void* openLibrary(const std::string& library, std::string& error)
{
    void* handle = LoadLibraryA(library.c_str());
    if (handle == nullptr)
        error = "cannot load " + library;
    return handle;
}
void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}
constexpr const char* entryName = "InitDll";
constexpr const char* exitName = "ExitDll";
// InitDll takes no argument, so the handle is dropped here; the parameter exists to give both
// platforms one signature.
bool enterModule(void* entry, void*)
{
    return reinterpret_cast<bool (*)()>(entry)();
}
#else
void* openLibrary(const std::string& library, std::string& error)
{
    // RTLD_NOW resolves every symbol at once, so an undefined one fails here with a reason and not
    // in the middle of a test. RTLD_LOCAL keeps the plug-in's symbols from serving libraries
    // loaded later.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = dlerror();
    return handle;
}
void* findSymbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}
void closeLibrary(void* handle)
{
    dlclose(handle);
}
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
bool enterModule(void* entry, void* handle)
{
    return reinterpret_cast<bool (*)(void*)>(entry)(handle);
}
#endif
} // namespace

std::unique_ptr<Module> Module::loadLibrary(const std::string& library, std::string& error)
{
    auto module = std::make_unique<Module>();
    // From here on the module owns the handle, so each early return below also closes the library
    // through the destructor.
    module->handle = openLibrary(library, error);
    if (module->handle == nullptr)
        return nullptr;
    void* const entry = findSymbol(module->handle, entryName);
    const auto getFactory =
        reinterpret_cast<IPluginFactory* (*)()>(findSymbol(module->handle, "GetPluginFactory"));
    // The order of the tests counts: the entry function runs only when both symbols were found,
    // and the factory is asked for only after the entry has answered true. One message covers all
    // three failures.
    if (entry == nullptr || getFactory == nullptr || !enterModule(entry, module->handle))
    {
        error = std::string("no ") + entryName + " or GetPluginFactory in " + library;
        return nullptr;
    }
    module->factory = getFactory();
    if (module->factory == nullptr)
    {
        error = "GetPluginFactory gave no factory";
        return nullptr;
    }
    return module;
}

// Undoes loading in reverse: the factory's code lives in the library, so it is released first,
// then the exit function runs, and the library is closed last. Instances made from this module
// must be gone by then, as their objects run the same code.
Module::~Module()
{
    if (factory != nullptr)
        factory->release();
    if (handle != nullptr)
    {
        if (void* const moduleExit = findSymbol(handle, exitName))
            reinterpret_cast<bool (*)()>(moduleExit)();
        closeLibrary(handle);
    }
}

// Builds the plug-in as a host does: component, processor, separate controller, then the
// connection between the two halves. A failure at any step returns null, and the destructor takes
// down the part already built. The module is not kept alive by the instance, so the caller must
// let it outlive this one.
std::unique_ptr<Instance> Instance::create(Module& module, std::string& error)
{
    auto instance = std::make_unique<Instance>();
    PClassInfo info{};
    // Only the factory's first class is tried, so it has to be the audio component.
    if (module.factory->getClassInfo(0, &info) != kResultOk)
    {
        error = "no class 0";
        return nullptr;
    }
    void* obj = nullptr;
    if (module.factory->createInstance(info.cid, Vst::IComponent::iid, &obj) != kResultOk || obj == nullptr)
    {
        error = "no component";
        return nullptr;
    }
    instance->component = static_cast<Vst::IComponent*>(obj);
    if (instance->component->initialize(&hostApplication) != kResultOk)
    {
        error = "the component refuses initialize";
        return nullptr;
    }
    instance->processor = queryFrom<Vst::IAudioProcessor>(instance->component);
    TUID controllerId{};
    if (instance->processor == nullptr ||
        instance->component->getControllerClassId(controllerId) != kResultOk)
    {
        error = "no processor or no controller class";
        return nullptr;
    }
    // Cleared because it still holds the component: a factory answering kResultOk without writing
    // a pointer would otherwise pass the null check with the wrong object.
    obj = nullptr;
    if (module.factory->createInstance(controllerId, Vst::IEditController::iid, &obj) != kResultOk ||
        obj == nullptr)
    {
        error = "no controller";
        return nullptr;
    }
    instance->controller = static_cast<Vst::IEditController*>(obj);
    if (instance->controller->initialize(&hostApplication) != kResultOk)
    {
        error = "the controller refuses initialize";
        return nullptr;
    }
    instance->componentPoint = queryFrom<Vst::IConnectionPoint>(instance->component);
    instance->controllerPoint = queryFrom<Vst::IConnectionPoint>(instance->controller);
    if (instance->componentPoint == nullptr || instance->controllerPoint == nullptr)
    {
        error = "no connection points";
        return nullptr;
    }
    // Each side is told of the other, as connect works in one direction only.
    instance->componentPoint->connect(instance->controllerPoint);
    instance->controllerPoint->connect(instance->componentPoint);
    instance->context.sampleRate = 48000.0;
    instance->context.tempo = 120.0;
    // The flags tell the plug-in which fields it may read: the transport runs and the tempo is
    // valid. The sample rate set above is replaced by start.
    instance->context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    return instance;
}

// Also runs for an instance that create gave up halfway, hence the null checks. Processing stops
// before the component goes inactive, the halves are disconnected while both still live, and each
// is terminated before its last release here.
Instance::~Instance()
{
    // The processor was queried from the component, so a processor that is not null means a
    // component that is not null.
    if (processor != nullptr)
    {
        processor->setProcessing(false);
        component->setActive(false);
    }
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

tresult Instance::setup(double rate, int32 maxBlock, int32 sampleSize)
{
    Vst::ProcessSetup setup{Vst::kRealtime, sampleSize, maxBlock, rate};
    return processor->setupProcessing(setup);
}

// The chain stops at the first refusal and gives false. The order is the interface's: setup and
// bus activation come while the component is inactive, and setProcessing only after setActive.
// Only the main input and output are activated; the key bus, input 1, is not touched.
bool Instance::start(double rate, int32 maxBlock)
{
    context.sampleRate = rate;
    return setup(rate, maxBlock) == kResultOk &&
           component->activateBus(Vst::kAudio, Vst::kInput, 0, true) == kResultTrue &&
           component->activateBus(Vst::kAudio, Vst::kOutput, 0, true) == kResultTrue &&
           component->setActive(true) == kResultOk && processor->setProcessing(true) == kResultOk;
}

tresult Instance::process(float** inputs, float** outputs, int32 numChannels, int32 frames,
                          Vst::IParameterChanges* changes, Vst::IParameterChanges* outChanges)
{
    // The -1 means no key bus at all, so the plug-in sees one input bus.
    return processBuses(inputs, outputs, numChannels, nullptr, -1, frames, changes, outChanges);
}

tresult Instance::processWithKey(float** inputs, float** outputs, int32 numChannels, float** key,
                                 int32 keyChannels, int32 frames, Vst::IParameterChanges* changes)
{
    // Clamped to 0 so that a negative count cannot turn into the "no key bus" mark: the plug-in
    // sees two input buses here, the second possibly without channels.
    return processBuses(inputs, outputs, numChannels, key, std::max(keyChannels, 0), frames, changes,
                        nullptr);
}

tresult Instance::processBuses(float** inputs, float** outputs, int32 numChannels, float** key,
                               int32 keyChannels, int32 frames, Vst::IParameterChanges* changes,
                               Vst::IParameterChanges* outChanges)
{
    Vst::AudioBusBuffers in[2]{};
    Vst::AudioBusBuffers out{};
    in[0].numChannels = numChannels;
    in[0].channelBuffers32 = inputs;
    in[1].numChannels = keyChannels;
    in[1].channelBuffers32 = key;
    out.numChannels = numChannels;
    out.channelBuffers32 = outputs;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    // With keyChannels -1 the second entry of in is filled but not announced, so its count of -1
    // lies outside what the plug-in is told to read. With 0 it is announced as an empty bus.
    data.numInputs = keyChannels < 0 ? 1 : 2;
    data.numOutputs = 1;
    data.inputs = in;
    data.outputs = &out;
    data.inputParameterChanges = changes;
    data.outputParameterChanges = outChanges;
    data.processContext = &context;
    const tresult result = processor->process(data);
    // Advanced after the call, so the plug-in sees the position of the block's first sample; two
    // blocks of 512 move it on by 1024, whatever process answered. A call with 0 frames, which
    // only delivers parameter changes, leaves the time alone.
    if (frames > 0)
        context.projectTimeSamples += frames;
    return result;
}

// An empty result means either that the component refused or that it wrote nothing.
std::vector<std::uint8_t> Instance::getState()
{
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk)
        return {};
    return stream.bytes;
}

// Only the component gets the bytes; no call is made on the controller here. The stream lives on
// the stack, so the component has to read it within the call.
tresult Instance::setState(std::vector<std::uint8_t> bytes)
{
    MemoryStream stream(std::move(bytes));
    return component->setState(&stream);
}

// The ids in the controller's order, without program-change parameters, so that a test sweeping
// the list does not switch programs. Entries whose info cannot be read are left out.
std::vector<Vst::ParamID> Instance::parameterIds()
{
    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk &&
            (info.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
            ids.push_back(info.id);
    }
    return ids;
}

// The first parameter flagged as a program change, or kNoParamId when there is none; the
// counterpart of what parameterIds leaves out.
Vst::ParamID Instance::programChangeId()
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk &&
            (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return info.id;
    }
    return Vst::kNoParamId;
}
} // namespace vst3host
