# Run by CPack once the package's files are staged, before each package is made.
# The .tar.gz, for systems without Debian's /usr/share/common-licenses, gets the licence's full text
# beside the copyright file that refers to it.
# The .deb's Depends is what dpkg-shlibdeps finds for the staged ELF files (libraries they link),
# followed by the libraries the framework loads with dlopen (CPACK_DOVRIK_DLOPENED_DEPENDS,
# cmake/Packaging.cmake).
if(CPACK_GENERATOR STREQUAL "TGZ")
    file(GLOB_RECURSE copyright "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/dovrik-compressor/copyright")
    if(NOT copyright)
        message(FATAL_ERROR "CPackPreBuild: no copyright file staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
    endif()
    get_filename_component(doc_dir "${copyright}" DIRECTORY)
    file(COPY_FILE "${CPACK_RESOURCE_FILE_LICENSE}" "${doc_dir}/LICENSE")
    return()
endif()
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

find_program(DOVRIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DOVRIK_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found (Debian's dpkg-dev): run scripts/install-deps")
endif()

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(elf_files "")
foreach(file IN LISTS staged)
    if(NOT IS_SYMLINK "${file}")
        file(READ "${file}" magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46")
            list(APPEND elf_files "${file}")
        endif()
    endif()
endforeach()
if(NOT elf_files)
    message(FATAL_ERROR "CPackPreBuild: no ELF file in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()

# dpkg-shlibdeps wants a debian/control beside it; an empty one will do.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/dovrik-shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND "${DOVRIK_DPKG_SHLIBDEPS}" -O ${elf_files}
    WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_errors RESULT_VARIABLE result)
file(REMOVE_RECURSE "${work}")
if(NOT result EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed (${result}): ${shlibdeps_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DOVRIK_DLOPENED_DEPENDS}")
message(STATUS "CPackPreBuild: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
