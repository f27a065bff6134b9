# What a Windows x86-64 build (cmake/MinGW-w64-x86_64.cmake) needs beyond the Linux one: the image
# libraries the framework's loaders link against, cross-built once per tree from Debian's sources;
# the version resource of the two DLLs; GoogleTest built from Debian's sources for the target; and
# Wine to run the test programs (CTest's cross-compiling emulator).

# AVX2 code spills 32-byte vectors to the stack, which the Windows ABI aligns to 16 bytes only:
# have the assembler write the unaligned form of every aligned vector move. Same instructions
# otherwise, same arithmetic.
add_compile_options(-Wa,-muse-unaligned-vector-move)

set(DOVRIK_IMAGE_LIBRARIES_DIR "${CMAKE_BINARY_DIR}/image-libraries")
if(NOT EXISTS "${DOVRIK_IMAGE_LIBRARIES_DIR}/.done")
    message(STATUS "Fetching and cross-building libpng and libjpeg (once per build tree)")
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/cmake/windows/build-image-libraries" "${DOVRIK_IMAGE_LIBRARIES_DIR}"
                "${CMAKE_TOOLCHAIN_FILE}"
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
