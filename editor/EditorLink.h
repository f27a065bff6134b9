// What the editor's panel needs of the processor beyond what its curve view needs: the bypass switch's
// flag, read for the 50 ms refresh and set by a click that the host hears of.
#pragma once

#include "ProcessorLink.h"

namespace dovrik
{
struct EditorLink : ProcessorLink
{
    // Any thread, a plain load of the flag the audio path reads.
    virtual bool isBypassed() const = 0;
    // Message thread: flip the flag at once and announce host parameter 5's new value. The caller
    // wraps it in a gesture.
    virtual void setBypassNotifyingHost(bool on) = 0;

protected:
    ~EditorLink() = default;
};
} // namespace dovrik
