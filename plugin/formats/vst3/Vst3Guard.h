// The guard between a VST3 host and the framework's VST3 wrapper. The factory the host gets from
// GetPluginFactory is the guard's: it hands out, for each object the wrapper makes (the processor
// component, the edit controller, the controller's editor view), a thin object of its own that
// checks every value and pointer the host passes, refuses what the wrapper cannot take (as the VST
// 2.4 guard does: kInvalidArgument or kResultFalse), and forwards the rest. Calls a careful host
// makes reach the wrapper unchanged, so their results keep every bit.
//
// process() never reaches the wrapper's audio code: the guard applies the block's parameter
// changes through the wrapper's own parameter-flush call (a process() of no samples and no buses,
// which the interface defines for this), then runs the processor's block processing from the
// host's inputs into its outputs, as the VST 2.4 guard's direct path does. That leaves out the
// wrapper's per-call copy of its channel maps (a heap allocation), its callback lock (which nothing
// of the plug-in's takes: the processor never suspends itself) and its buffer layout for a
// maximum block size, so blocks of any length are processed, in the host's buffers or, for odd
// pointers, in pieces through the guard's own scratch.
#pragma once

#include <pluginterfaces/base/ipluginbase.h>

namespace juce
{
class AudioProcessor;
}

namespace dovrik::vst3
{
// The factory the host sees, around the wrapper's; takes over the caller's reference to inner.
// Null stays null. Called on the thread that loads the plug-in.
Steinberg::IPluginFactory* guardFactory(Steinberg::IPluginFactory* inner);

// The factory GetPluginFactory hands out: the live one with a further reference, or a new one.
Steinberg::IPluginFactory* sharedFactory();

// The processor inside one of the wrapper's processor components, or null for any other object.
// Defined beside the wrapper, which alone knows its component's type.
juce::AudioProcessor* processorOfComponent(Steinberg::FUnknown* component);
} // namespace dovrik::vst3

// The wrapper's own GetPluginFactory, renamed where the wrapper is built (Vst3Wrapper.cpp).
extern "C" Steinberg::IPluginFactory* PLUGIN_API dovrikFrameworkGetPluginFactory();
