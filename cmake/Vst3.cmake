# The VST3 plug-in of a deliverable: the framework's VST3 wrapper behind the guard of
# plugin/formats/vst3.
#
# dovrik_add_vst3_library(<target> <channels>) makes the plug-in's shared library, <target>_VST3,
# for any platform; dovrik_add_vst3(<target> <channels> <bundle>) puts it inside <bundle>
# (Contents/x86_64-linux) and installs it under lib/vst3, and a Windows build makes its module with
# dovrik_windows_vst3_module (cmake/Windows.cmake).
function(dovrik_add_vst3_library target channels)
    set(vst3 ${target}_VST3)
    set(vst3_dir ${PROJECT_SOURCE_DIR}/plugin/formats/vst3)
    # The framework's wrapper, its utilities and the factory, compiled for this deliverable; the
    # framework's code is theirs: kept quiet.
    add_library(${vst3} SHARED ${vst3_dir}/Vst3Wrapper.cpp ${vst3_dir}/Vst3WrapperUtilities.cpp
        ${vst3_dir}/Vst3PluginFilter.cpp)
    target_include_directories(${vst3} SYSTEM PRIVATE
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    target_compile_definitions(${vst3} PRIVATE DOVRIK_CHANNELS=${channels})
    target_link_libraries(${vst3} PRIVATE dovrik_plugin_core dovrik_version)
    dovrik_warnings(${vst3})
    set_source_files_properties(${vst3_dir}/Vst3Wrapper.cpp ${vst3_dir}/Vst3WrapperUtilities.cpp
        TARGET_DIRECTORY ${vst3} PROPERTIES COMPILE_OPTIONS "-w")
    set_target_properties(${vst3} PROPERTIES
        PREFIX ""
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${vst3} PRIVATE ${DOVRIK_NO_UNDEFINED} -Wl,--exclude-libs,ALL
        -Wl,--version-script=${vst3_dir}/vst3.map)
    set_property(TARGET ${vst3} APPEND PROPERTY LINK_DEPENDS ${vst3_dir}/vst3.map)
    dovrik_add_vst3_guard()
    target_link_libraries(${vst3} PRIVATE dovrik_vst3_guard)
    target_include_directories(${vst3} PRIVATE ${vst3_dir})
endfunction()

# The guard reads nothing of a deliverable's settings, so both deliverables link the same objects,
# compiled once (an object library: the exported factory is in there, which nothing in the plug-in
# calls, so a static library's linker would leave it out).
function(dovrik_add_vst3_guard)
    if(TARGET dovrik_vst3_guard)
        return()
    endif()
    set(formats_dir ${PROJECT_SOURCE_DIR}/plugin/formats)
    add_library(dovrik_vst3_guard OBJECT
        ${formats_dir}/vst3/Vst3Guard.cpp
        ${formats_dir}/vst3/Vst3Component.cpp
        ${formats_dir}/vst3/Vst3Controller.cpp
        ${formats_dir}/vst3/Vst3State.cpp)
    target_include_directories(dovrik_vst3_guard PRIVATE ${formats_dir} ${formats_dir}/vst3)
    target_include_directories(dovrik_vst3_guard SYSTEM PRIVATE
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    target_link_libraries(dovrik_vst3_guard PRIVATE dovrik_plugin_core)
    dovrik_warnings(dovrik_vst3_guard)
    set_target_properties(dovrik_vst3_guard PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(dovrik_add_vst3 target channels bundle)
    dovrik_add_vst3_library(${target} ${channels})
    set(vst3 ${target}_VST3)
    set_target_properties(${vst3} PROPERTIES
        OUTPUT_NAME ${target}
        LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/x86_64-linux")
    install(TARGETS ${vst3} LIBRARY DESTINATION lib/vst3/${target}.vst3/Contents/x86_64-linux)
    dovrik_strip_installed("lib/vst3/${target}.vst3/Contents/x86_64-linux/${target}.so")
endfunction()
