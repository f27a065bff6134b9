# DOVRIK_SANITIZER=address builds everything with AddressSanitizer and UBSan (leak checking on, as
# ASan has it on Linux), DOVRIK_SANITIZER=thread with ThreadSanitizer.
# DOVRIK_FUZZ=ON (Clang only) adds libFuzzer's coverage instrumentation to every target and builds the
# fuzz targets of tests/fuzz; with DOVRIK_SANITIZER=address one tree serves the suite and the fuzzers.
option(DOVRIK_FUZZ "Build the libFuzzer targets (Clang)" OFF)

# Linker flag that makes a shared library name every symbol it needs. Clang leaves a sanitizer's
# runtime to the executable, so a sanitized plug-in built by Clang finds it only once loaded.
set(DOVRIK_NO_UNDEFINED -Wl,--no-undefined)
if(NOT DOVRIK_SANITIZER STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(DOVRIK_NO_UNDEFINED "")
endif()

if(DOVRIK_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # The VST 2.4 interface is a C interface that the framework's wrapper declares inside a
        # namespace of its own: the host calls the wrapper's functions, and the wrapper the host's
        # callback, through pointer types that name other (identical) structures. Clang's function
        # type check counts that as a mismatch; the calls are well defined at the C ABI.
        add_compile_options(-fno-sanitize=function -gline-tables-only)
    endif()
elseif(DOVRIK_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT DOVRIK_SANITIZER STREQUAL "")
    message(FATAL_ERROR "DOVRIK_SANITIZER must be empty, 'address' or 'thread'")
endif()

if(DOVRIK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "DOVRIK_FUZZ needs Clang (CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
