# What a Windows x86-64 build (cmake/MinGW-w64-x86_64.cmake) needs beyond the Linux one: the image
# libraries the framework's loaders link against, cross-built once per tree from Debian's sources;
# the version resource of the DLLs; the VST3 modules; GoogleTest built from Debian's sources for the
# target; and Wine to run the test programs (CTest's cross-compiling emulator).

# AVX2 code spills 32-byte vectors to the stack, which the Windows ABI aligns to 16 bytes only:
# have the assembler write the unaligned form of every aligned vector move. Same instructions
# otherwise, same arithmetic.
add_compile_options(-Wa,-muse-unaligned-vector-move)

# Debian's sources of both, fetched by scripts/install-deps into the same place; configuring only
# reads them.
if(NOT "$ENV{DOVRIK_SOURCES_DIR}" STREQUAL "")
    set(sources_dir "$ENV{DOVRIK_SOURCES_DIR}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(sources_dir "$ENV{XDG_CACHE_HOME}/dovrik-compressor/debian-sources")
else()
    set(sources_dir "$ENV{HOME}/.cache/dovrik-compressor/debian-sources")
endif()
set(DOVRIK_DEBIAN_SOURCES_DIR "${sources_dir}" CACHE PATH "Debian sources fetched by scripts/install-deps")
set(DOVRIK_IMAGE_LIBRARIES_DIR "${CMAKE_BINARY_DIR}/image-libraries")
if(NOT EXISTS "${DOVRIK_IMAGE_LIBRARIES_DIR}/.done")
    message(STATUS "Cross-building libpng and libjpeg (once per build tree)")
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/cmake/windows/build-image-libraries" "${DOVRIK_DEBIAN_SOURCES_DIR}"
                "${DOVRIK_IMAGE_LIBRARIES_DIR}" "${CMAKE_TOOLCHAIN_FILE}"
        RESULT_VARIABLE image_libraries_result)
    if(NOT image_libraries_result EQUAL 0)
        message(FATAL_ERROR "Building libpng and libjpeg for Windows failed")
    endif()
endif()

# The static zlib, not the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
add_library(dovrik_windows_image_libraries INTERFACE)
# The shim directory comes first: its jpeglib.h wraps the real one (see there).
target_include_directories(dovrik_windows_image_libraries SYSTEM INTERFACE
    "${PROJECT_SOURCE_DIR}/cmake/windows/include" "${DOVRIK_IMAGE_LIBRARIES_DIR}/include")
target_link_libraries(dovrik_windows_image_libraries INTERFACE
    "${DOVRIK_IMAGE_LIBRARIES_DIR}/lib/libpng16.a" "${DOVRIK_IMAGE_LIBRARIES_DIR}/lib/libjpeg.a" ZLIB::ZLIB)

# dovrik_windows_version_resource(<target>): links the DLLs' version block into <target>.
function(dovrik_windows_version_resource target)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/plugin/VersionInfo.rc")
endfunction()

# Wine runs the test programs: a fresh prefix inside this tree, no debug output. The 64-bit loader is
# not on PATH in Debian 12's wine64 package.
find_program(DOVRIK_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(DOVRIK_WINE64 NAMES wine64 wine)
if(DOVRIK_WINE64)
    set(DOVRIK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run" @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                    WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
    # Each test program's tests are listed by running it under Wine when CTest starts, not while the
    # build keeps the machine busy: the listing is allowed only a few seconds.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
    # Made now, once: making a prefix takes longer than that.
    if(NOT EXISTS "${DOVRIK_WINE_PREFIX}/.ready")
        message(STATUS "Making the Wine prefix for the tests")
        execute_process(COMMAND "${CMAKE_BINARY_DIR}/wine-run" --prepare)
    endif()
else()
    message(STATUS "wine64 not found: the Windows test programs build but cannot run here")
endif()

# GoogleTest for the target, from the sources Debian's googletest package installs, as the
# GTest::gtest and GTest::gtest_main (its own aliases) that find_package(GTest) gives a Linux build.
macro(dovrik_windows_googletest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endmacro()

# dovrik_add_windows_vst3(<target> <channels>): the Windows VST3 build of the deliverable whose VST 2.4
# DLL is <target>, from the same sources as the Linux VST3 build: the target <target>_VST3, the bundle
#   vst3/<target>.vst3/Contents/x86_64-win/<target>.vst3
# in the plug-in folder. No LV2 build: Windows hosts do not load LV2.
function(dovrik_add_windows_vst3 target channels)
    dovrik_add_vst3_library(${target} ${channels})
    dovrik_windows_vst3_module(${target}_VST3 ${target})
endfunction()

# dovrik_windows_vst3_module(<library> <name>): makes <library>, a VST3 plug-in's shared library, the
# module of the bundle <name>.vst3. The Linux export map and its link options give way to the DLL's:
# it exports what cmake/windows/Vst3Exports.def lists and nothing of ours or of the static libraries,
# leaves nothing undefined and carries the same version block as the VST 2.4 DLLs.
function(dovrik_windows_vst3_module library name)
    set(bundle "${DOVRIK_PLUGIN_OUTPUT_DIR}/vst3/${name}.vst3")
    set_target_properties(${library} PROPERTIES
        OUTPUT_NAME ${name}
        SUFFIX ".vst3"
        # Apart from the VST 2.4 DLL's import library of the same name.
        IMPORT_SUFFIX ".vst3.a"
        RUNTIME_OUTPUT_DIRECTORY "${bundle}/Contents/x86_64-win"
        LINK_OPTIONS "-Wl,--no-undefined;-Wl,--exclude-libs,ALL;-Wl,--exclude-all-symbols"
        LINK_DEPENDS "")
    target_sources(${library} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/Vst3Exports.def)
    dovrik_windows_version_resource(${library})
    install(TARGETS ${library} RUNTIME DESTINATION vst3/${name}.vst3/Contents/x86_64-win)
endfunction()
