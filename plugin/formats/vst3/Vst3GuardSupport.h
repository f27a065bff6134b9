// What the guard's objects share (Vst3Guard.h says what the guard does): interface queries,
// reference counting, the wall that keeps the wrapper's exceptions from the host, the private ID by
// which the guard's objects recognise each other, and IUnitInfo as the wrapper answers it.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <new>

class DovrikCompressorAudioProcessor;

// The interface's classes have no virtual destructors: objects are deleted through release(),
// by the class that made them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dovrik::vst3::guard
{
using namespace Steinberg;

inline bool sameIid(const TUID a, const FUID& b)
{
    return FUnknownPrivate::iidEqual(a, b.toTUID());
}

// A private interface ID by which the guard's objects recognise each other (a connection point
// the host passes may be one of ours, whose inner object is what the wrapper must see). Answered
// without a reference.
inline const TUID guardedIid = INLINE_UID(0x4476b3a1, 0x9c2e4f17, 0xa85d20e3, 0x6b7f1c44);

template <typename Interface> Interface* query(FUnknown* object)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid, &found) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(found);
}

template <typename Interface> void releaseIfSet(Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}

// Exceptions of the wrapper's (bad_alloc on an absurd size, out_of_range from its parameter list)
// end here, not in the host.
template <typename Call> tresult shielded(Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (...)
    {
        return kInternalError;
    }
}

// Reference counting shared by the guard's objects.
class RefCounted
{
public:
    virtual ~RefCounted() = default;

protected:
    uint32 retain() { return ++count; }
    uint32 drop()
    {
        const uint32 left = --count;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<uint32> count{1};
};

// A guard object with a connection point: what the wrapper must be handed in its place.
class Connectable
{
public:
    virtual Vst::IConnectionPoint* innerConnection() = 0;

protected:
    ~Connectable() = default;
};

// The other side a host connects: the inner connection point when it is one of ours.
inline Vst::IConnectionPoint* unwrapped(Vst::IConnectionPoint* other)
{
    void* found = nullptr;
    if (other != nullptr && other->queryInterface(guardedIid, &found) == kResultOk && found != nullptr)
        return static_cast<Connectable*>(found)->innerConnection();
    return other;
}

// IUnitInfo as the wrapper answers it, for both of the guard's objects that have it.
class ForwardedUnits : public Vst::IUnitInfo
{
public:
    int32 PLUGIN_API getUnitCount() override { return units->getUnitCount(); }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, Vst::UnitInfo& info) override
    {
        if (unitIndex < 0 || unitIndex >= units->getUnitCount())
            return kInvalidArgument;
        return shielded([&] { return units->getUnitInfo(unitIndex, info); });
    }
    int32 PLUGIN_API getProgramListCount() override { return units->getProgramListCount(); }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info) override
    {
        if (listIndex < 0 || listIndex >= units->getProgramListCount())
            return kInvalidArgument;
        return shielded([&] { return units->getProgramListInfo(listIndex, info); });
    }
    tresult PLUGIN_API getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                      Vst::String128 name) override
    {
        if (name == nullptr)
            return kInvalidArgument;
        return shielded([&] { return units->getProgramName(listId, programIndex, name); });
    }
    tresult PLUGIN_API getProgramInfo(Vst::ProgramListID listId, int32 programIndex, Vst::CString attributeId,
                                      Vst::String128 attributeValue) override
    {
        if (attributeId == nullptr || attributeValue == nullptr)
            return kInvalidArgument;
        return shielded([&]
                        { return units->getProgramInfo(listId, programIndex, attributeId, attributeValue); });
    }
    tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID listId, int32 programIndex) override
    {
        return shielded([&] { return units->hasProgramPitchNames(listId, programIndex); });
    }
    tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                           Vst::String128 name) override
    {
        if (name == nullptr)
            return kInvalidArgument;
        return shielded([&] { return units->getProgramPitchName(listId, programIndex, midiPitch, name); });
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() override { return units->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit(Vst::UnitID unitId) override
    {
        return shielded([&] { return units->selectUnit(unitId); });
    }
    tresult PLUGIN_API getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 busIndex, int32 channel,
                                    Vst::UnitID& unitId) override
    {
        return shielded([&] { return units->getUnitByBus(type, dir, busIndex, channel, unitId); });
    }
    tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override
    {
        if (data == nullptr)
            return kInvalidArgument;
        return shielded([&] { return units->setUnitProgramData(listOrUnitId, programIndex, data); });
    }

protected:
    ~ForwardedUnits() = default;
    Vst::IUnitInfo* units = nullptr;
};

// The guard's object for a processor component or an edit controller the wrapper made, taking over
// the reference to object; null when none could be made, object then released. Host's thread.
FUnknown* guardComponent(FUnknown* object, DovrikCompressorAudioProcessor& processor);
FUnknown* guardController(FUnknown* object);
} // namespace dovrik::vst3::guard

#pragma GCC diagnostic pop
