// The old-school look-and-feel that every open editor of the process shares: made and installed as
// the desktop's default when the first editor opens, deleted when the last one closes, so that closing
// one of two editors leaves the other's switch and link in their style. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SharedLookAndFeel
{
public:
    // One more user; the first makes the look-and-feel and makes it the desktop's default.
    SharedLookAndFeel();
    // One fewer; the last deletes it. The desktop holds its default only weakly and falls back to its
    // built-in one.
    ~SharedLookAndFeel();

    juce::LookAndFeel& get() const;

    // How many editors hold it now.
    static int users();

private:
    JUCE_DECLARE_NON_COPYABLE(SharedLookAndFeel)
};
