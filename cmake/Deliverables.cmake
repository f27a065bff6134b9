# dovrik_add_deliverable(<target> <channels>) builds one plug-in: a shared library exporting
# VSTPluginMain, named <target>.so, made of the framework's VST 2.4 wrapper compiled for this
# deliverable and the shared plug-in code. The identity follows from the channel count
# (plugin/Identity.h).
set(DOVRIK_PLUGIN_OUTPUT_DIR "${CMAKE_BINARY_DIR}/plugins" CACHE INTERNAL "Where the built plug-ins go")

function(dovrik_add_deliverable target channels)
    add_library(${target} SHARED
        ${PROJECT_SOURCE_DIR}/plugin/VstWrapper.cpp
        ${PROJECT_SOURCE_DIR}/plugin/WrapperUtilities.cpp
        ${PROJECT_SOURCE_DIR}/plugin/CreatePluginFilter.cpp)
    target_compile_definitions(${target} PRIVATE DOVRIK_CHANNELS=${channels})
    target_link_libraries(${target} PRIVATE dovrik_vst2_interface dovrik_plugin_core)
    # The framework's wrapper code is theirs: keep it quiet.
    set_source_files_properties(
        ${PROJECT_SOURCE_DIR}/plugin/VstWrapper.cpp ${PROJECT_SOURCE_DIR}/plugin/WrapperUtilities.cpp
        TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-w")
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${target}
        LIBRARY_OUTPUT_DIRECTORY "${DOVRIK_PLUGIN_OUTPUT_DIR}"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(WIN32)
        # A DLL is a runtime artifact. It exports what cmake/windows/Exports.def lists, VSTPluginMain,
        # and no other symbol of ours or of the static libraries.
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${DOVRIK_PLUGIN_OUTPUT_DIR}")
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/Exports.def)
        target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL
                            -Wl,--exclude-all-symbols)
        dovrik_windows_version_resource(${target})
        install(TARGETS ${target} RUNTIME DESTINATION .)
    else()
        target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
        install(TARGETS ${target} LIBRARY DESTINATION .)
    endif()
endfunction()

# dovrik_use_built_plugins(<target>): <target> loads the built plug-ins at run time. It gets their
# paths as DOVRIK_STEREO_PLUGIN and DOVRIK_MONO_PLUGIN and is built after them.
# In a Windows build the programs run under Wine, which shows the build machine's root as drive Z:.
function(dovrik_use_built_plugins target)
    set(drive "")
    if(WIN32 AND CMAKE_CROSSCOMPILING)
        set(drive "Z:")
    endif()
    target_compile_definitions(${target} PRIVATE
        DOVRIK_STEREO_PLUGIN="${drive}$<TARGET_FILE:DovrikCompressorStereo>"
        DOVRIK_MONO_PLUGIN="${drive}$<TARGET_FILE:DovrikCompressorMono>")
    add_dependencies(${target} DovrikCompressorStereo DovrikCompressorMono)
endfunction()
