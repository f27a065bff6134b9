// The shared look-and-feel's reference count.
#include "SharedLookAndFeel.h"

namespace
{
// Message thread only. A plain pointer, not an owning static: nothing may be left for the library's
// static destructors to free after the framework has shut down.
int userCount = 0;
juce::LookAndFeel* shared = nullptr;
} // namespace

SharedLookAndFeel::SharedLookAndFeel()
{
    if (userCount++ == 0)
    {
        shared = new juce::LookAndFeel_V1();
        juce::LookAndFeel::setDefaultLookAndFeel(shared);
    }
}

SharedLookAndFeel::~SharedLookAndFeel()
{
    if (--userCount == 0)
    {
        delete shared;
        shared = nullptr;
    }
}

juce::LookAndFeel& SharedLookAndFeel::get() const
{
    return *shared;
}

int SharedLookAndFeel::users()
{
    return userCount;
}
