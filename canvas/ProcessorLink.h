// What the curve view needs of the processor, and all it sees of it: the controls and meters by
// index, native-value writes announced to the host, change gestures, and the change flag that host
// changes raise. The processor implements it; the view never names the concrete processor.
#pragma once

#include <atomic>
#include <cstdint>

namespace dovrik
{
struct ProcessorLink
{
    // Plain loads of a control's native value or a meter's last value; any thread.
    virtual float getControl(int index) const = 0;
    virtual float getMeter(int index) const = 0;

    // Message thread: store a native value and announce its host value to the host.
    virtual void setNativeValue(int index, float nativeValue) = 0;
    // Message thread: the begin and end of a user's change gesture on a host parameter.
    virtual void beginGesture(int index) = 0;
    virtual void endGesture(int index) = 0;

    // Message thread. From attach on, every host change raises *flag (an atomic exchange with 1, from
    // any thread); detach returns only once no other thread can still reach it.
    virtual void attachChangeFlag(std::atomic<std::int32_t>* flag) = 0;
    virtual void detachChangeFlag() = 0;

protected:
    ~ProcessorLink() = default;
};
} // namespace dovrik
