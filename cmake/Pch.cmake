# Precompiled headers for the test programs. Most test files include the framework's headers (through
# ours) and GoogleTest's, and parsing those is most of their compile time. dovrik_test_pch(<dir>...)
# looks at every executable defined in <dir>s (and their subfolders) that links GoogleTest and gives
# it a precompiled header made once per kind of program:
#   juce         it links the framework's settings (dovrik_juce_config): the framework, GoogleTest
#   gtest        it does not: GoogleTest and the standard headers
# each in a plain and a strict-float variant (dovrik_strict_float), unoptimised (dovrik_unoptimised)
# or not, since a header is compiled with the settings of the programs that use it. GCC refuses a
# precompiled header made under other settings (-Winvalid-pch, an error with warnings as errors) and
# Clang fails the compile, so a mismatch cannot go unnoticed. Left alone: libraries, so everything
# that goes into the plug-ins and every byte of their audio code; and programs whose own settings
# change the framework's headers (the framework's plug-in hosts). A test program's own code may come
# out inlined in another order with the header precompiled; under the strict float rules that
# changes no result, and the programs check the libraries against pinned bits and the reference
# model either way. -DDOVRIK_PCH=OFF builds without.
option(DOVRIK_PCH "Precompiled headers for the test programs" ON)

set(DOVRIK_PCH_STD_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional>
    <map> <memory> <random> <string> <thread> <vector>)

# The targets whose usage requirements (definitions, include folders, options) reach <target>'s
# compiles, in <out>: what it links, and what those pass on except link-only dependencies.
function(dovrik_pch_usage_closure target out)
    set(seen "")
    get_target_property(todo ${target} LINK_LIBRARIES)
    if(NOT todo)
        set(todo "")
    endif()
    while(todo)
        list(POP_FRONT todo current)
        if(current MATCHES "^\\$<" OR current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            set(current ${aliased})
        endif()
        list(APPEND seen ${current})
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND todo ${interface})
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# dovrik_unoptimised(<target>): <target> is compiled without optimisation, and without the fuzz
# targets' coverage. For the test programs: their own code takes a third less time to compile, and
# what they test, the plug-ins and our libraries, stays compiled as the tree has it.
function(dovrik_unoptimised target)
    target_compile_options(${target} PRIVATE -O0 -U_FORTIFY_SOURCE)
    if(DOVRIK_FUZZ)
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

# dovrik_targets_in(<dir> <out>): every target defined in <dir> and its subfolders, in <out>.
function(dovrik_targets_in dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        dovrik_targets_in(${subdir} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(dovrik_test_pch)
    if(NOT DOVRIK_PCH)
        return()
    endif()
    set(candidates "")
    foreach(dir ${ARGN})
        dovrik_targets_in(${dir} found)
        list(APPEND candidates ${found})
    endforeach()

    set(groups "")
    foreach(target ${candidates})
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources files)
        if(files EQUAL 0)
            continue()
        endif()
        dovrik_pch_usage_closure(${target} closure)
        if(NOT GTest::gtest IN_LIST closure AND NOT GTest::gtest_main IN_LIST closure
           AND NOT gtest IN_LIST closure AND NOT gtest_main IN_LIST closure)
            continue()
        endif()
        if(dovrik_juce_format_hosts IN_LIST closure)
            continue()
        endif()
        set(kind gtest)
        if(dovrik_juce_config IN_LIST closure)
            set(kind juce)
        endif()
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(options AND "-ffp-contract=off" IN_LIST options)
            string(APPEND kind _strict)
        endif()
        if(NOT options OR NOT "-O0" IN_LIST options)
            string(APPEND kind _optimised)
        endif()
        if(NOT kind IN_LIST groups)
            list(APPEND groups ${kind})
            set(dovrik_pch_${kind}_files 0)
        endif()
        list(APPEND dovrik_pch_${kind}_targets ${target})
        math(EXPR dovrik_pch_${kind}_files "${dovrik_pch_${kind}_files} + ${files}")
    endforeach()

    foreach(kind ${groups})
        # The header costs about as much as a few files that include it: fewer files gain nothing.
        if(dovrik_pch_${kind}_files LESS 4)
            continue()
        endif()
        set(producer dovrik_pch_${kind})
        set(source ${CMAKE_CURRENT_BINARY_DIR}/${producer}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own program: it only has to link.\n")
        add_executable(${producer} ${source})
        target_link_libraries(${producer} PRIVATE GTest::gtest_main)
        set(headers <gtest/gtest.h> ${DOVRIK_PCH_STD_HEADERS})
        if(kind MATCHES "^juce")
            target_link_libraries(${producer} PRIVATE dovrik_juce)
            list(PREPEND headers <juce_audio_processors/juce_audio_processors.h>)
        endif()
        dovrik_warnings(${producer})
        if(kind MATCHES "_strict")
            dovrik_strict_float(${producer})
        endif()
        if(NOT kind MATCHES "_optimised$")
            dovrik_unoptimised(${producer})
        endif()
        target_precompile_headers(${producer} PRIVATE ${headers})
        foreach(target ${producer} ${dovrik_pch_${kind}_targets})
            if(NOT target STREQUAL producer)
                target_precompile_headers(${target} REUSE_FROM ${producer})
            endif()
            # GCC 12 inlines in another order with the header precompiled and then reports its known
            # false out-of-bounds accesses inside the standard strings' own code.
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
            endif()
        endforeach()
    endforeach()
endfunction()
