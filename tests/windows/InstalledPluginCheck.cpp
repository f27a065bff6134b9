// installed_plugin_check VST2_DLL VST3_MODULE CLAP_PLUGIN: loads an installed VST 2.4 DLL through
// VSTPluginMain, an installed VST3 module through InitDll and GetPluginFactory and an installed CLAP
// plug-in through clap_entry and its factory, as hosts load them from the folders they scan, makes one
// instance of each and prints what it found. Exit status 0 when all three loaded and made an instance
// of the deliverable with the same name. Run by check-installer, in its own prefix.
#include "ClapHost.h"
#include "PluginHost.h"
#include "RawVst3Host.h"

#include <cstdio>
#include <string>

namespace
{
// The name of the VST3 module's audio class, from an instance made of it (our VST3 host, hosts/vst3:
// InitDll, GetPluginFactory, the component and the controller); empty on any failure.
std::string vst3Name(const char* path)
{
    std::string error;
    const auto module = vst3host::Module::loadLibrary(path, error);
    if (module == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return {};
    }
    Steinberg::PClassInfo info{};
    if (module->factory->getClassInfo(0, &info) != Steinberg::kResultOk)
        return {};
    const auto instance = vst3host::Instance::create(*module, error);
    if (instance == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return {};
    }
    return info.name;
}

// The name of the CLAP plug-in's one plug-in, from an instance made and initialised; empty on any
// failure.
std::string clapName(const char* path)
{
    std::string error;
    const auto library = dovrik_clap_test::Library::open(path, error);
    if (library == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return {};
    }
    const auto& factory = library->factory();
    const clap_plugin_descriptor_t* descriptor =
        factory.get_plugin_count(&factory) == 1 ? factory.get_plugin_descriptor(&factory, 0) : nullptr;
    if (descriptor == nullptr || descriptor->id == nullptr || descriptor->name == nullptr)
        return {};
    const dovrik_clap_test::Instance instance(*library, descriptor->id);
    return instance.plugin() != nullptr ? descriptor->name : std::string();
}
} // namespace

int main(int argc, char** argv)
{
    std::printf("installed_plugin_check\n");
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: installed_plugin_check VST2_DLL VST3_MODULE CLAP_PLUGIN\n");
        return 2;
    }
    std::string error;
    auto vst2 = dovrik::vst2host::LoadedPlugin::load(argv[1], error);
    if (vst2 == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string vst2Name = vst2->getString(effGetEffectName);
    vst2.reset();
    const std::string name = vst3Name(argv[2]);
    const std::string clap = clapName(argv[3]);
    std::printf("VST 2.4: %s\nVST3: %s\nCLAP: %s\n", vst2Name.c_str(), name.c_str(), clap.c_str());
    return !name.empty() && name == vst2Name && clap == vst2Name ? 0 : 1;
}
