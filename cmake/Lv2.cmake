# dovrik_add_lv2_deliverable(<target> <channels>) builds the LV2 plug-in of the deliverable whose
# VST 2.4 build is <target>: our own LV2 layer (plugin/formats/lv2) on the shared processing and
# editor, as the bundle <plugins>/lv2/<target>.lv2 with <target>.so, manifest.ttl, dsp.ttl, ui.ttl
# and presets.ttl. The turtle files are written from the parameter table, the port layout and the
# factory presets at build time.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND NOT TARGET dovrik_lv2_turtle)
    add_executable(dovrik_lv2_turtle ${PROJECT_SOURCE_DIR}/plugin/formats/lv2/Lv2Turtle.cpp)
    target_include_directories(dovrik_lv2_turtle PRIVATE ${PROJECT_SOURCE_DIR}/plugin/formats
                               ${PROJECT_SOURCE_DIR}/plugin/formats/lv2)
    target_link_libraries(dovrik_lv2_turtle PRIVATE dovrik_plugin_logic)
    dovrik_warnings(dovrik_lv2_turtle)
endif()

function(dovrik_add_lv2_deliverable target channels)
    set(lv2_dir ${PROJECT_SOURCE_DIR}/plugin/formats/lv2)
    set(bundle "${DOVRIK_PLUGIN_OUTPUT_DIR}/lv2/${target}.lv2")
    set(lv2 ${target}_LV2)
    add_library(${lv2} SHARED ${lv2_dir}/Lv2Entry.cpp ${lv2_dir}/Lv2Plugin.cpp ${lv2_dir}/Lv2StateText.cpp
                ${lv2_dir}/Lv2Ui.cpp)
    target_include_directories(${lv2} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/formats ${lv2_dir})
    target_compile_definitions(${lv2} PRIVATE DOVRIK_CHANNELS=${channels})
    target_link_libraries(${lv2} PRIVATE dovrik_plugin_core)
    dovrik_warnings(${lv2})
    dovrik_strict_float(${lv2})
    set_target_properties(${lv2} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${target}
        LIBRARY_OUTPUT_DIRECTORY "${bundle}"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${lv2} PRIVATE ${DOVRIK_NO_UNDEFINED} -Wl,--exclude-libs,ALL
        -Wl,--version-script=${lv2_dir}/lv2.map)
    set_property(TARGET ${lv2} APPEND PROPERTY LINK_DEPENDS ${lv2_dir}/lv2.map)
    # The turtle files depend on the writer only (the tables and the layout are compiled into it).
    file(MAKE_DIRECTORY "${bundle}")
    set(turtle "${bundle}/manifest.ttl" "${bundle}/dsp.ttl" "${bundle}/ui.ttl" "${bundle}/presets.ttl")
    add_custom_command(OUTPUT ${turtle}
        COMMAND dovrik_lv2_turtle ${channels} "${target}.so" "${bundle}"
        DEPENDS dovrik_lv2_turtle
        COMMENT "Writing the turtle files of ${target}.lv2"
        VERBATIM)
    add_custom_target(${lv2}_turtle DEPENDS ${turtle})
    add_dependencies(${lv2} ${lv2}_turtle)
    install(TARGETS ${lv2} LIBRARY DESTINATION lib/lv2/${target}.lv2)
    install(FILES ${turtle} DESTINATION lib/lv2/${target}.lv2)
    dovrik_strip_installed("lib/lv2/${target}.lv2/${target}.so")
endfunction()
