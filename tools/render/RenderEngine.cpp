/*
 * Sets up the in-process core for a render with a key and applies the command line's parameter
 * requests to it. The constructor prepares the core before any request arrives, and the reported
 * texts are read back from the core after each value is set.
 */
#include "RenderEngine.h"

#include "ParameterTable.h"

namespace dovrik::render
{
CoreEngine::CoreEngine(const Identity& identity, double sampleRate, int maxBlock) : core(identity)
{
    core.prepare(sampleRate, maxBlock);
    core.setSidechain(true);
}

std::vector<std::string> CoreEngine::applyParameters(const std::vector<ParameterRequest>& requests)
{
    std::vector<std::string> lines;
    for (const auto& request : requests)
    {
        if (request.kind == ParameterRequest::Kind::raw)
        {
            // Tested before the index reaches the core or parameterTable. Requests ahead of the
            // refused one have already been applied when this throws.
            if (request.index >= numParameters)
                throw UsageError(request.option + ": the plug-in has parameters 0 to " +
                                 std::to_string(numParameters - 1));
            core.setHostValue(request.index, request.value);
            lines.push_back("Parameter " + std::to_string(request.index) + " (" +
                            parameterTable[static_cast<std::size_t>(request.index)].name +
                            "): " + core.text(request.index));
            continue;
        }
        core.setNativeValue(request.index, request.value);
        lines.push_back(std::string(parameterTable[static_cast<std::size_t>(request.index)].name) + ": " +
                        core.text(request.index));
    }
    lines.push_back(std::string(sidechainSwitch.name) + ": " + core.sidechainText());
    return lines;
}
} // namespace dovrik::render
