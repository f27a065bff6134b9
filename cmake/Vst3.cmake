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
    dovrik_add_format_library(${vst3} ${channels} VST3 vst3/Vst3Wrapper.cpp vst3/vst3.map)
    target_sources(${vst3} PRIVATE ${vst3_dir}/Vst3Guard.cpp ${vst3_dir}/Vst3Component.cpp ${vst3_dir}/Vst3Controller.cpp)
    target_include_directories(${vst3} PRIVATE ${vst3_dir})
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
