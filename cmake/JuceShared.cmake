# JUCE's module code is compiled once, into the static library dovrik_juce, and linked by both
# plug-ins, the renderer, the tests and the benchmarks (tests/formats compiles juce_audio_processors
# once more, with the framework's VST3 and LV2 hosts in it, for its own test program). Only the
# plug-in wrapper itself, which reads the per-deliverable JucePlugin_* settings, is compiled per
# deliverable (cmake/Deliverables.cmake).

# The framework's modules we use, each with what it needs among them.
set(DOVRIK_JUCE_MODULES juce_audio_processors juce_gui_extra juce_gui_basics juce_graphics juce_data_structures
    juce_events juce_audio_basics juce_core)

# Settings every translation unit that includes a JUCE header must share.
add_library(dovrik_juce_config INTERFACE)
target_compile_definitions(dovrik_juce_config INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1)
target_include_directories(dovrik_juce_config SYSTEM INTERFACE "${JUCE_MODULES_DIR}")

foreach(module ${DOVRIK_JUCE_MODULES})
    target_compile_definitions(dovrik_juce_config INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

# dovrik_add_juce_library(<target> [SHARING <library>]): a static library of the modules above,
# compiled with the shared settings and quietly (JUCE's own sources are never part of our
# warnings-as-errors). Settings that change the modules' code go on <target> as PUBLIC definitions,
# so its users see them too. With SHARING, <target> compiles only juce_audio_processors, the one
# module whose code the plug-in hosts' settings (JUCE_PLUGINHOST_*) change, and takes the others'
# objects from <library>; <target> comes first on its users' link lines, so <library>'s own copy of
# juce_audio_processors is never pulled in. Settings that reach other modules (such as
# JUCE_MODAL_LOOPS_PERMITTED) cannot go on such a target.
set(DOVRIK_JUCE_SHAREABLE_MODULES juce_core juce_data_structures juce_graphics juce_audio_basics juce_events
    juce_gui_basics juce_gui_extra)
function(dovrik_add_juce_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARING" "")
    add_library(${target} STATIC)
    list(TRANSFORM DOVRIK_JUCE_MODULES PREPEND "juce::" OUTPUT_VARIABLE modules)
    target_link_libraries(${target} PUBLIC dovrik_juce_config PRIVATE ${modules})
    if(arg_SHARING)
        foreach(module ${DOVRIK_JUCE_SHAREABLE_MODULES})
            set_source_files_properties("${JUCE_MODULES_DIR}/${module}/${module}.cpp" TARGET_DIRECTORY ${target}
                                        PROPERTIES HEADER_FILE_ONLY ON)
        endforeach()
        target_link_libraries(${target} PUBLIC ${arg_SHARING})
    endif()
    # Debian's JUCE uses the system's zlib, libpng and libjpeg instead of its bundled copies; for
    # Windows, copies cross-built from Debian's sources (cmake/Windows.cmake).
    if(WIN32)
        target_link_libraries(${target} PUBLIC dovrik_windows_image_libraries)
    else()
        find_package(ZLIB REQUIRED)
        target_link_libraries(${target} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS ZLIB::ZLIB)
    endif()
    target_compile_options(${target} PRIVATE -w)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # The fuzz targets' coverage is our code's: every instrumented branch costs each input its time.
    if(DOVRIK_FUZZ)
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
    # In a sanitizer tree the GUI modules build unoptimised: a third of the compile time, and nothing
    # the tests run often is in them (the editor's pixel loops are the graphics module's).
    if(NOT DOVRIK_SANITIZER STREQUAL "" AND NOT arg_SHARING)
        foreach(module juce_gui_basics juce_gui_extra)
            set_source_files_properties("${JUCE_MODULES_DIR}/${module}/${module}.cpp" TARGET_DIRECTORY ${target}
                                        PROPERTIES COMPILE_OPTIONS -O0)
        endforeach()
    endif()
endfunction()

dovrik_add_juce_library(dovrik_juce)
