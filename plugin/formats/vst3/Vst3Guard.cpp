#include "Vst3Guard.h"

#include "PluginProcessor.h"
#include "Vst3GuardSupport.h"

#include <new>

// The interface's classes have no virtual destructors: objects are deleted through release(),
// by the class that made them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dovrik::vst3
{
namespace
{
using namespace Steinberg;
using namespace guard;

// The factory the host holds, if any: GetPluginFactory hands it out again while it lives.
IPluginFactory* liveFactory = nullptr;

class GuardedFactory final : public IPluginFactory3, private RefCounted
{
public:
    explicit GuardedFactory(IPluginFactory* factory)
        : inner(factory), inner2(query<IPluginFactory2>(factory)), inner3(query<IPluginFactory3>(factory))
    {
    }
    ~GuardedFactory() override
    {
        if (liveFactory == this)
            liveFactory = nullptr;
        releaseIfSet(inner3);
        releaseIfSet(inner2);
        releaseIfSet(inner);
    }

    tresult PLUGIN_API queryInterface(const TUID targetIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameIid(targetIid, FUnknown::iid) || sameIid(targetIid, IPluginFactory::iid) ||
            (inner2 != nullptr && sameIid(targetIid, IPluginFactory2::iid)) ||
            (inner3 != nullptr && sameIid(targetIid, IPluginFactory3::iid)))
        {
            *obj = static_cast<IPluginFactory3*>(this);
            retain();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return retain(); }
    uint32 PLUGIN_API release() override { return drop(); }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;
        return inner->getFactoryInfo(info);
    }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        if (info == nullptr || index < 0 || index >= inner->countClasses())
            return kInvalidArgument;
        return inner->getClassInfo(index, info);
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (inner2 == nullptr || info == nullptr || index < 0 || index >= inner->countClasses())
            return kInvalidArgument;
        return inner2->getClassInfo2(index, info);
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        if (inner3 == nullptr || info == nullptr || index < 0 || index >= inner->countClasses())
            return kInvalidArgument;
        return inner3->getClassInfoUnicode(index, info);
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        if (inner3 == nullptr)
            return kNotImplemented;
        return shielded([&] { return inner3->setHostContext(context); });
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString targetIid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || targetIid == nullptr)
            return kInvalidArgument;
        FUnknown* object = nullptr;
        const tresult made = shielded(
            [&]
            {
                void* found = nullptr;
                const tresult result = inner->createInstance(cid, FUnknown::iid, &found);
                object = result == kResultOk ? static_cast<FUnknown*>(found) : nullptr;
                return result;
            });
        if (made != kResultOk || object == nullptr)
            return made == kResultOk ? kNoInterface : made;

        FUnknown* guarded = wrap(object);
        if (guarded == nullptr)
            return kOutOfMemory;
        const tresult result = guarded->queryInterface(targetIid, obj);
        guarded->release();
        return result;
    }

private:
    // The guard's object for one the wrapper made (taking over its reference), or null when none
    // could be made; the wrapper's object is then released.
    static FUnknown* wrap(FUnknown* object)
    {
        if (auto* processor = dynamic_cast<DovrikCompressorAudioProcessor*>(processorOfComponent(object)))
            return guardComponent(object, *processor);
        return guardController(object);
    }

    IPluginFactory* inner;
    IPluginFactory2* inner2;
    IPluginFactory3* inner3;
};
} // namespace

IPluginFactory* guardFactory(IPluginFactory* inner)
{
    if (inner == nullptr)
        return nullptr;
    auto* guarded = new (std::nothrow) GuardedFactory(inner);
    if (guarded == nullptr)
        inner->release();
    return guarded;
}

IPluginFactory* sharedFactory()
{
    if (liveFactory != nullptr)
    {
        liveFactory->addRef();
        return liveFactory;
    }
    liveFactory = guardFactory(dovrikFrameworkGetPluginFactory());
    return liveFactory;
}
} // namespace dovrik::vst3

// The host's way in. Like the wrapper's own, it makes the factory at the first call and hands out
// a further reference to it at each later one; the last release deletes it.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return dovrik::vst3::sharedFactory();
}
