// A small VST 2.4 host: loads a plug-in library (dlopen on Linux, LoadLibraryW on Windows), calls
// its entry function the way a host does, and talks to the effect through the raw dispatcher. It
// records what the plug-in asks of the host (automation, begin and end of edits, ...). Used by the
// file renderer, the raw-interface tests, the host-level suite and the benchmarks.
#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dovrik::vst2host
{
// One call the plug-in made to the host callback.
struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

// What the host callback answers to audioMasterGetVendorString and audioMasterGetProductString.
inline constexpr const char* hostName = "Dovrik Test Host";

class LoadedPlugin
{
public:
    // Loads the library at path and calls VSTPluginMain (or, failing that, the older entry name
    // "main"). Returns null and sets error to a one-line reason when the file cannot be loaded, has
    // no entry function, or the entry returns no valid effect. Does not send effOpen.
    static std::unique_ptr<LoadedPlugin> load(const std::string& path, std::string& error);

    // Sends effClose (the plug-in frees the effect then; a VST 2.4 effect is freed that way whether
    // or not it was opened), suspending it first if resumed, and unloads the library.
    ~LoadedPlugin();

    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    AEffect& effect() { return *aeffect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // effOpen, effSetSampleRate, effSetBlockSize, then effMainsChanged(1) (resume). Also sets
    // hostSampleRate and hostBlockSize to these values. Called again, it suspends, sends the new rate
    // and block size and resumes, without a second effOpen.
    void open(double sampleRate, int maxBlockSize);
    // effMainsChanged(0) (suspend) if resumed.
    void suspend();

    // A text answer of the plug-in: effGetEffectName, effGetVendorString, effGetProductString,
    // effGetParamName, effGetParamLabel, effGetParamDisplay (index = parameter), ... The buffer
    // handed over is larger than any limit of the interface, since plug-ins often write beyond those.
    std::string getString(VstInt32 opcode, VstInt32 index = 0);

    // effGetChunk, copied out of the plug-in's memory (which it may free at any later call).
    // index 0 asks for the whole bank, 1 for the current program only.
    std::vector<unsigned char> getChunk(VstInt32 index = 0);
    // effSetChunk with the given bytes; returns the plug-in's answer.
    VstIntPtr setChunk(const void* data, std::size_t size, VstInt32 index = 0);

    float getParameter(VstInt32 index);
    void setParameter(VstInt32 index, float value);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);

    // Everything the plug-in has sent to the host callback since load (or the last clear), including
    // the calls it made from inside the entry function. Any thread may add calls; these copy under a
    // lock.
    std::vector<HostCall> hostCalls() const;
    std::size_t countHostCalls(VstInt32 opcode) const;
    void clearHostCalls();

    // What the host answers to audioMasterGetSampleRate, audioMasterGetBlockSize and
    // audioMasterGetCurrentProcessLevel. Set them before open; the plug-in may ask at any time.
    // Calls that cannot be traced to a loaded effect get the defaults.
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 512;
    static constexpr VstInt32 defaultProcessLevel = kVstProcessLevelRealtime;
    double hostSampleRate = defaultSampleRate;
    int hostBlockSize = defaultBlockSize;
    VstInt32 hostProcessLevel = defaultProcessLevel;

    // Recording takes a lock and may allocate on whichever thread the plug-in calls from, the audio
    // thread included (the framework asks for the time at every block). Benchmarks and the renderer
    // can turn it off. Any thread, relaxed.
    std::atomic<bool> recordCalls{true};

private:
    LoadedPlugin() = default;
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float opt);
    // plugin is null for calls that cannot be traced to a loaded effect: those get default answers.
    static VstIntPtr answer(const LoadedPlugin* plugin, VstInt32 opcode, void* ptr);
    void record(const HostCall& call);

    void* library = nullptr;
    AEffect* aeffect = nullptr;
    bool opened = false;
    bool resumed = false;
    mutable std::mutex callsLock;
    std::vector<HostCall> calls; // guarded by callsLock
};
} // namespace dovrik::vst2host
