# Warnings for our own targets; JUCE's headers come in as system headers so theirs stay out.
function(dovrik_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
    if(DOVRIK_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The audio arithmetic is pinned bit for bit: no fused multiply-add, no reassociation.
function(dovrik_strict_float target)
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()
