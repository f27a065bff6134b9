# One product version: project()'s. The plug-ins' settings (and through them the VST3 and LV2
# version fields and the effect's version field), the DLLs' version block, the package and
# dovrik-render --version all read it; DovrikVersion.h carries it to the code.
foreach(part MAJOR MINOR PATCH)
    if(NOT PROJECT_VERSION_${part} MATCHES "^[0-9]$")
        message(FATAL_ERROR "The effect's version field holds one digit per part: ${PROJECT_VERSION}")
    endif()
endforeach()
math(EXPR DOVRIK_VERSION_CODE
     "${PROJECT_VERSION_MAJOR} * 100 + ${PROJECT_VERSION_MINOR} * 10 + ${PROJECT_VERSION_PATCH}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/Version.h.in" "${PROJECT_BINARY_DIR}/generated/DovrikVersion.h" @ONLY)
add_library(dovrik_version INTERFACE)
target_include_directories(dovrik_version INTERFACE "${PROJECT_BINARY_DIR}/generated")
