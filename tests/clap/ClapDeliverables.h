// The two CLAP builds as test parameters, each beside its VST 2.4 build, and a fixture that opens
// one through clap_entry with our host.
#pragma once

#include "ClapHost.h"
#include "Identity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dovrik_clap_test
{
struct Deliverable
{
    const char* clapPath;
    const char* vst2Path;
    const char* id;
    const dovrik::Identity* identity;
    const char* testName;
};

inline const Deliverable deliverables[] = {
    {DOVRIK_STEREO_CLAP, DOVRIK_STEREO_PLUGIN, "audio.dovrik.compressor-stereo", &dovrik::stereoIdentity,
     "Stereo"},
    {DOVRIK_MONO_CLAP, DOVRIK_MONO_PLUGIN, "audio.dovrik.compressor-mono", &dovrik::monoIdentity, "Mono"},
};

inline void PrintTo(const Deliverable& deliverable, std::ostream* out)
{
    *out << deliverable.testName;
}

inline std::string deliverableName(const ::testing::TestParamInfo<Deliverable>& info)
{
    return info.param.testName;
}

// The CLAP id of the parameter at a table index: 100 to 105, which hosts keep in their projects.
// Written here, not read from the plug-in, so that a changed id fails the tests.
inline constexpr clap_id idOf(int index)
{
    return 100 + static_cast<clap_id>(index);
}

inline constexpr double testSampleRate = 44100.0;
inline constexpr std::uint32_t maxFrames = 4096;

class ClapTest : public ::testing::TestWithParam<Deliverable>
{
protected:
    void SetUp() override
    {
        std::string error;
        library = Library::open(GetParam().clapPath, error);
        ASSERT_NE(library, nullptr) << error;
        instance = std::make_unique<Instance>(*library, GetParam().id);
        ASSERT_NE(instance->plugin(), nullptr);
        channels = static_cast<std::uint32_t>(GetParam().identity->numChannels);
    }

    void TearDown() override
    {
        instance.reset();
        library.reset();
    }

    std::unique_ptr<Library> library;
    std::unique_ptr<Instance> instance;
    std::uint32_t channels = 0;
};
} // namespace dovrik_clap_test
