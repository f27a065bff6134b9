// The framework's LV2 wrapper includes this header for its plug-in URI; FormatSettings.h, included
// before it, has defined JucePlugin_LV2URI already.
#pragma once

#ifndef JucePlugin_LV2URI
#error "JucePlugin_LV2URI comes from FormatSettings.h"
#endif
