#include "LinuxMessageLoop.h"

#if defined(__linux__)

#include <juce_events/native/juce_linux_EventLoopInternal.h>

std::vector<int> juce::dovrik_message_loop::frameworkDescriptors()
{
    return LinuxEventLoopInternal::getRegisteredFds();
}

#endif
