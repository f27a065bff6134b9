# The CLAP builds of both deliverables: <target>.clap in the plug-in folder's clap/, a shared library
# (a DLL in a Windows build) exporting clap_entry alone, made of the deliverable's entry and factory
# (compiled per deliverable) and the CLAP layer of plugin/formats/clap over the shared processor
# (compiled once).

# Our own CLAP interface header (clap/ClapInterface.h).
add_library(dovrik_clap_interface INTERFACE)
target_include_directories(dovrik_clap_interface INTERFACE ${PROJECT_SOURCE_DIR}/clap)

if(NOT WIN32 AND (NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING))
    return()
endif()

set(clap_dir ${PROJECT_SOURCE_DIR}/plugin/formats/clap)
add_library(dovrik_clap_format STATIC ${clap_dir}/ClapPlugin.cpp ${clap_dir}/ClapEditor.cpp
    ${clap_dir}/ClapPresets.cpp)
target_include_directories(dovrik_clap_format PUBLIC ${clap_dir} ${PROJECT_SOURCE_DIR}/plugin/formats)
target_link_libraries(dovrik_clap_format PUBLIC dovrik_clap_interface dovrik_plugin_core)
set_target_properties(dovrik_clap_format PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
dovrik_warnings(dovrik_clap_format)
dovrik_strict_float(dovrik_clap_format)

function(dovrik_add_clap_deliverable target channels)
    set(clap ${target}_CLAP)
    add_library(${clap} SHARED ${PROJECT_SOURCE_DIR}/plugin/formats/clap/ClapEntry.cpp)
    target_compile_definitions(${clap} PRIVATE DOVRIK_CHANNELS=${channels})
    target_link_libraries(${clap} PRIVATE dovrik_clap_format dovrik_version)
    dovrik_warnings(${clap})
    set_target_properties(${clap} PROPERTIES
        PREFIX ""
        SUFFIX ".clap"
        OUTPUT_NAME ${target}
        LIBRARY_OUTPUT_DIRECTORY "${DOVRIK_PLUGIN_OUTPUT_DIR}/clap"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(WIN32)
        # A DLL is a runtime artifact. It exports what cmake/windows/ClapExports.def lists and no
        # other symbol of ours or of the static libraries, and carries the other DLLs' version block.
        set_target_properties(${clap} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY "${DOVRIK_PLUGIN_OUTPUT_DIR}/clap"
            # Apart from the VST 2.4 DLL's import library of the same name.
            IMPORT_SUFFIX ".clap.a")
        target_sources(${clap} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/ClapExports.def)
        target_link_options(${clap} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL -Wl,--exclude-all-symbols)
        dovrik_windows_version_resource(${clap})
        install(TARGETS ${clap} RUNTIME DESTINATION clap)
        return()
    endif()
    target_link_options(${clap} PRIVATE ${DOVRIK_NO_UNDEFINED} -Wl,--exclude-libs,ALL
        -Wl,--version-script=${PROJECT_SOURCE_DIR}/plugin/formats/clap/clap.map)
    set_property(TARGET ${clap} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/plugin/formats/clap/clap.map)
    install(TARGETS ${clap} LIBRARY DESTINATION lib/clap)
    dovrik_strip_installed("lib/clap/${target}.clap")
endfunction()

dovrik_add_clap_deliverable(DovrikCompressorStereo 2)
dovrik_add_clap_deliverable(DovrikCompressorMono 1)

# dovrik_use_clap_plugins(<target>): <target> loads the CLAP builds at run time. It gets their paths as
# DOVRIK_STEREO_CLAP and DOVRIK_MONO_CLAP and is built after them. A Windows build's programs run under
# Wine, which shows the build machine's root as drive Z:.
function(dovrik_use_clap_plugins target)
    set(drive "")
    if(WIN32 AND CMAKE_CROSSCOMPILING)
        set(drive "Z:")
    endif()
    target_compile_definitions(${target} PRIVATE
        DOVRIK_STEREO_CLAP="${drive}$<TARGET_FILE:DovrikCompressorStereo_CLAP>"
        DOVRIK_MONO_CLAP="${drive}$<TARGET_FILE:DovrikCompressorMono_CLAP>")
    add_dependencies(${target} DovrikCompressorStereo_CLAP DovrikCompressorMono_CLAP)
endfunction()
