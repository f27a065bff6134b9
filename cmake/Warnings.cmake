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

# Debian's hardening flags that lintian checks, for every Linux binary: the glibc functions whose buffer sizes the compiler
# knows are checked (fortify), and the relocations are resolved at load and then made read-only
# (bindnow, relro). None of it touches the arithmetic, so the audio stays bit for bit what it was.
# Left out of the sanitizer trees, whose own interceptors replace the checked functions, and of the
# Windows build (MinGW has no fortified C library). Fortify needs optimisation: dovrik_unoptimised
# takes it back out of the programs compiled without.
if(NOT WIN32 AND DOVRIK_SANITIZER STREQUAL "" AND NOT DOVRIK_FUZZ)
    add_compile_definitions(_FORTIFY_SOURCE=2)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
