// One plug-in instance as the host-level suite sees it, whatever the format: the suite's cases are
// written once against this, and each format's loader (VST 2.4, VST3, LV2, CLAP) reaches the built
// binary through that format's entry and raw calls only.
#pragma once

#include "Identity.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrik_suite
{
struct Deliverable
{
    const dovrik::Identity* identity;
    const char* vst2Library;
    const char* vst3Bundle;
    const char* lv2Bundle;
    const char* clapLibrary;
    const char* clapId;
};

class Plugin
{
public:
    virtual ~Plugin() = default;

    virtual std::string name() = 0;
    virtual std::string vendor() = 0;
    virtual int inputChannels() = 0;
    virtual int outputChannels() = 0;
    // The six parameters, and the Sidechain switch after them where the build has a key input.
    virtual int parameterCount() = 0;
    // The key input's channels ("Sidechain"); 0 for a build without one (VST 2.4).
    virtual int keyChannels() { return 0; }
    virtual std::string parameterName(int index) = 0;
    // The plug-in's own text for a host value (0..1) of a parameter; none where the format leaves
    // the text to the host (LV2 has units and scale points in its turtle instead).
    virtual std::optional<std::string> displayText(int index, float hostValue) = 0;

    // A host value 0..1, carried the way the format carries automation (VST 2.4 setParameter; a
    // VST3 parameter-change point and the controller; an LV2 control port in native units; a CLAP
    // event). It reaches the audio at the next process call.
    virtual void setParameter(int index, float hostValue) = 0;
    // The host value that reaches the processor when a host sets hostValue: a format that carries
    // native units maps there and back. Compare audio with the VST 2.4 build given this value.
    virtual float carriedHostValue(int, float hostValue) { return hostValue; }
    // Any value on the format's own scale, unchecked, the way a careless host hands it over.
    virtual void setRawParameter(int index, double formatValue) = 0;
    // A host value carried at a sample offset inside the next process call, where the format carries
    // changes inside a block (a VST3 queue's point, a CLAP event's time); false, and nothing sent,
    // where it has no such thing (VST 2.4, LV2).
    virtual bool setParameterAt(int, float, int) { return false; }
    // What the plug-in holds now, as a host value (0..1); NaN when the format cannot tell.
    virtual double parameter(int index) = 0;

    // Prepared and started at rate with blocks of at most maxBlock frames, as far as the format
    // lets a host say so. False when the plug-in refuses.
    virtual bool start(double rate, int maxBlock) = 0;
    // One block; inputs == outputs processes in place, null inputs gives the plug-in no input buffers
    // at all (as a host does for a track with nothing on it). Nothing on the host's side allocates here.
    virtual void process(float* const* inputs, float* const* outputs, int frames) = 0;
    // One block with the key input's keyChannels runs of frames samples (key null: the format's way
    // of saying that no key arrives), where the build has a key input; false where it has none.
    virtual bool processWithKey(float* const*, float* const*, const float* const*, int, int) { return false; }
    // One block whose audio buffers are missing, in the ways the format allows a host to say so.
    virtual void processWithoutBuffers(int frames) = 0;

    // One block of frames whose host claims as many parameter changes as the format's counts can
    // say (2^32 - 1 CLAP events; 2^31 - 1 VST3 queues of 2^31 - 1 points each), and hands out
    // none of them (null events and queues, points that cannot be read); then, where the format
    // has one, a parameter flush outside processing with the same list. How many of the claimed
    // items the plug-in asked for; none where the format takes no such list from a host.
    virtual std::optional<std::uint64_t> processEndlessChanges(int) { return std::nullopt; }

    // Opens the plug-in's editor in the host's X11 window parent, drives it for milliseconds as the
    // format's hosts do on Linux, then closes it. False when the format shows no editor there.
    virtual bool showEditor(unsigned long, int) { return false; }

    virtual std::vector<std::uint8_t> saveState() = 0;
    // True when the plug-in answered that it took the state.
    virtual bool loadState(const std::vector<std::uint8_t>& bytes) = 0;
    // Whether loadState's answer comes from the plug-in (VST 2.4 has none a host reads).
    virtual bool answersStateLoads() { return true; }
};

struct Loader
{
    const char* name;
    // Null, with a one-line reason in error, when the binary does not load.
    std::unique_ptr<Plugin> (*create)(const Deliverable& deliverable, std::string& error);
};

std::unique_ptr<Plugin> createVst2(const Deliverable& deliverable, std::string& error);
std::unique_ptr<Plugin> createVst3(const Deliverable& deliverable, std::string& error);
std::unique_ptr<Plugin> createLv2(const Deliverable& deliverable, std::string& error);
std::unique_ptr<Plugin> createClap(const Deliverable& deliverable, std::string& error);
} // namespace dovrik_suite
