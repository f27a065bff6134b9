# JUCE's module code is compiled once, into the static library dovrik_juce, and linked by both
# plug-ins, the renderer, the tests and the benchmarks. Only the plug-in wrapper itself, which reads
# the per-deliverable JucePlugin_* settings, is compiled per deliverable (cmake/Deliverables.cmake).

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
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_data_structures=1
    JUCE_MODULE_AVAILABLE_juce_graphics=1
    JUCE_MODULE_AVAILABLE_juce_gui_basics=1
    JUCE_MODULE_AVAILABLE_juce_gui_extra=1
    JUCE_MODULE_AVAILABLE_juce_audio_basics=1
    JUCE_MODULE_AVAILABLE_juce_audio_processors=1)
target_include_directories(dovrik_juce_config SYSTEM INTERFACE "${JUCE_MODULES_DIR}")

add_library(dovrik_juce STATIC)
target_link_libraries(dovrik_juce
    PUBLIC dovrik_juce_config
    PRIVATE juce::juce_audio_processors juce::juce_gui_extra juce::juce_gui_basics juce::juce_graphics
            juce::juce_data_structures juce::juce_events juce::juce_audio_basics juce::juce_core)
# Debian's JUCE uses the system's zlib, libpng and libjpeg instead of its bundled copies; for Windows,
# copies cross-built from Debian's sources (cmake/Windows.cmake).
if(WIN32)
    target_link_libraries(dovrik_juce PUBLIC dovrik_windows_image_libraries)
else()
    find_package(ZLIB REQUIRED)
    target_link_libraries(dovrik_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS ZLIB::ZLIB)
endif()
# JUCE's own sources: quiet, and never part of our warnings-as-errors.
target_compile_options(dovrik_juce PRIVATE -w)
set_target_properties(dovrik_juce PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
