# dovrik_add_deliverable(<target> <channels>) builds one plug-in: a shared library exporting
# VSTPluginMain, named <target>.so, made of the framework's VST 2.4 wrapper compiled for this
# deliverable and the shared plug-in code. The identity follows from the channel count
# (plugin/core/Identity.h).
set(DOVRIK_PLUGIN_OUTPUT_DIR "${CMAKE_BINARY_DIR}/plugins" CACHE INTERNAL "Where the built plug-ins go")

function(dovrik_add_deliverable target channels)
    add_library(${target} SHARED
        ${PROJECT_SOURCE_DIR}/plugin/formats/vst2/VstWrapper.cpp
        ${PROJECT_SOURCE_DIR}/plugin/formats/vst2/WrapperUtilities.cpp
        ${PROJECT_SOURCE_DIR}/plugin/formats/vst2/CreatePluginFilter.cpp)
    target_compile_definitions(${target} PRIVATE DOVRIK_CHANNELS=${channels})
    target_link_libraries(${target} PRIVATE dovrik_vst2_interface dovrik_plugin_core dovrik_version)
    # The framework's wrapper code is theirs: keep it quiet.
    set_source_files_properties(
        ${PROJECT_SOURCE_DIR}/plugin/formats/vst2/VstWrapper.cpp
        ${PROJECT_SOURCE_DIR}/plugin/formats/vst2/WrapperUtilities.cpp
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
        target_link_options(${target} PRIVATE ${DOVRIK_NO_UNDEFINED} -Wl,--exclude-libs,ALL
            -Wl,--version-script=${PROJECT_SOURCE_DIR}/plugin/formats/vst2/vst2.map)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/formats/vst2/vst2.map)
        install(TARGETS ${target} LIBRARY DESTINATION lib/vst)
        dovrik_strip_installed("lib/vst/${target}.so")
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

# dovrik_strip_installed(<file>): in Release installs, strips <file> (relative to the prefix) of its
# debug symbols once it is installed, and of the compiler's notes (.comment, .note), which nothing
# reads at run time, as Debian's packages are; the build tree keeps them.
function(dovrik_strip_installed file)
    install(CODE "
        if(CMAKE_INSTALL_CONFIG_NAME STREQUAL \"Release\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Lv2.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Vst3.cmake)

# dovrik_add_format_deliverables(<target> <channels>) builds the VST3 and LV2 plug-ins of the
# deliverable whose VST 2.4 build is <target>: the bundles below in the
# plug-in folder, from the same processor, editor and identity.
#   vst3/<target>.vst3/Contents/x86_64-linux/<target>.so
#   lv2/<target>.lv2/<target>.so, manifest.ttl, dsp.ttl, ui.ttl, presets.ttl (cmake/Lv2.cmake)
# Linux builds only: the bundle layout and the export maps are Linux's. A Windows build makes the
# VST3 bundle alone (cmake/Windows.cmake).
function(dovrik_add_format_deliverables target channels)
    if(WIN32)
        dovrik_add_windows_vst3(${target} ${channels})
        return()
    elseif(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING)
        return()
    endif()
    dovrik_add_vst3(${target} ${channels} "${DOVRIK_PLUGIN_OUTPUT_DIR}/vst3/${target}.vst3")

    dovrik_add_lv2_deliverable(${target} ${channels})
endfunction()

# dovrik_use_format_plugins(<target>): <target> loads the VST3 and LV2 builds at run time. It gets
# the bundles' paths as DOVRIK_{STEREO,MONO}_{VST3,LV2}_BUNDLE and is built after them.
function(dovrik_use_format_plugins target)
    target_compile_definitions(${target} PRIVATE
        DOVRIK_STEREO_VST3_BUNDLE="${DOVRIK_PLUGIN_OUTPUT_DIR}/vst3/DovrikCompressorStereo.vst3"
        DOVRIK_MONO_VST3_BUNDLE="${DOVRIK_PLUGIN_OUTPUT_DIR}/vst3/DovrikCompressorMono.vst3"
        DOVRIK_STEREO_LV2_BUNDLE="${DOVRIK_PLUGIN_OUTPUT_DIR}/lv2/DovrikCompressorStereo.lv2"
        DOVRIK_MONO_LV2_BUNDLE="${DOVRIK_PLUGIN_OUTPUT_DIR}/lv2/DovrikCompressorMono.lv2")
    add_dependencies(${target} DovrikCompressorStereo_VST3 DovrikCompressorMono_VST3
        DovrikCompressorStereo_LV2 DovrikCompressorMono_LV2)
endfunction()
