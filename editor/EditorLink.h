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

    // The key input's Sidechain switch, in the builds that have one (VST3, CLAP, LV2; the VST 2.4
    // build has none, and its editor offers no switch): as the Bypass switch, and whether a key
    // arrives while it is on. Any thread for the reads; message thread for the write, which the
    // caller wraps in a gesture on sidechainIndex.
    virtual bool hasSidechain() const { return false; }
    virtual bool isSidechainOn() const { return false; }
    virtual void setSidechainNotifyingHost(bool) {}
    virtual bool keyArriving() const { return false; }

protected:
    ~EditorLink() = default;
};
} // namespace dovrik
