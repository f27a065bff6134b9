// The identifiers the VST3 and LV2 builds are known by. Chosen once: hosts keep them in their
// projects, so they never change.
#pragma once

#define DOVRIK_WEBSITE "https://dovrik.audio"
#define DOVRIK_LV2_URI_STEREO "https://dovrik.audio/plugins/compressor-stereo"
#define DOVRIK_LV2_URI_MONO "https://dovrik.audio/plugins/compressor-mono"

// The framework's VST3 wrapper makes each class ID from two constants of its own and, as the last
// two 32-bit words, the manufacturer code 'DvkA' (0x44766B41) and the unique ID ('DvCS' 0x44764353,
// 'DvCM' 0x4476434D). The audio processor component of Dovrik Compressor Stereo is
// ABCDEF01 9182FAEB 44766B41 44764353, its edit controller ABCDEF01 1234ABCD 44766B41 44764353.
