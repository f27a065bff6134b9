# dovrik_add_vst3(<target> <channels> <bundle>) builds the VST3 plug-in of the deliverable whose
# VST 2.4 build is <target>: the framework's VST3 wrapper behind the guard of plugin/formats/vst3,
# as the library <target> inside <bundle> (Contents/x86_64-linux), installed under lib/vst3.
# The target is <target>_VST3.
function(dovrik_add_vst3 target channels bundle)
    set(vst3 ${target}_VST3)
    set(vst3_dir ${PROJECT_SOURCE_DIR}/plugin/formats/vst3)
    dovrik_add_format_library(${vst3} ${channels} VST3 vst3/Vst3Wrapper.cpp vst3/vst3.map)
    target_sources(${vst3} PRIVATE ${vst3_dir}/Vst3Guard.cpp ${vst3_dir}/Vst3Component.cpp ${vst3_dir}/Vst3Controller.cpp)
    target_include_directories(${vst3} PRIVATE ${vst3_dir})
    set_target_properties(${vst3} PROPERTIES
        OUTPUT_NAME ${target}
        LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/x86_64-linux")
    install(TARGETS ${vst3} LIBRARY DESTINATION lib/vst3/${target}.vst3/Contents/x86_64-linux)
    dovrik_strip_installed("lib/vst3/${target}.vst3/Contents/x86_64-linux/${target}.so")
endfunction()
