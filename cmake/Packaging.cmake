# Installing and packaging. `cmake --install` follows the GNU layout under the prefix, where Linux
# hosts look with a prefix of /usr or /usr/local:
#   lib/vst/   the VST 2.4 plug-ins (.so)        lib/vst3/  the VST3 bundles
#   lib/lv2/   the LV2 bundles                   bin/       dovrik-render
#   lib/clap/  the CLAP plug-ins (.clap)         share/man/man1/  its manual page
#   share/doc/dovrik-compressor/  copyright and changelog.gz
# (the plug-ins' own rules are in cmake/Deliverables.cmake and cmake/Clap.cmake). Release installs are stripped.
# `cpack --config <build>/CPackConfig.cmake` makes a .deb and a .tar.gz of the same files; the .deb
# passes lintian --pedantic (tests/formats/check-package).
install(TARGETS dovrik-render RUNTIME DESTINATION bin)
dovrik_strip_installed("bin/dovrik-render")

# The manual page is made from dovrik-render's own --help by Debian's help2man, so the two cannot
# drift apart. Not in the sanitizer trees, which nobody installs (and whose renderer would be run
# under the sanitizer's leak check at build time).
if(DOVRIK_SANITIZER STREQUAL "")
    find_program(DOVRIK_HELP2MAN help2man)
    if(NOT DOVRIK_HELP2MAN)
        message(FATAL_ERROR "help2man not found (Debian's help2man): run scripts/install-deps --build")
    endif()
    set(man_page "${CMAKE_BINARY_DIR}/man/dovrik-render.1")
    # help2man reads further synopses from "or:" lines; --help aligns its other usage forms under the
    # first instead. A wrapper of the same name (help2man names the page after it) rewrites them.
    set(help_wrapper "${CMAKE_BINARY_DIR}/man/bin/dovrik-render")
    file(GENERATE OUTPUT "${help_wrapper}"
        CONTENT "#!/bin/bash\nset -o pipefail\n\"$<TARGET_FILE:dovrik-render>\" \"$@\" | sed -E '1,/^$/ s/^ +dovrik-render /  or:  dovrik-render /'\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    add_custom_command(OUTPUT "${man_page}.gz"
        COMMAND "${DOVRIK_HELP2MAN}" --no-info --section=1 --version-string=${PROJECT_VERSION}
                "--name=render audio files through a VST 2.4 plug-in"
                --output=${man_page} "${help_wrapper}"
        COMMAND gzip -9nf "${man_page}"
        DEPENDS dovrik-render "${help_wrapper}"
        COMMENT "Writing the manual page dovrik-render.1 from dovrik-render --help"
        VERBATIM)
    add_custom_target(dovrik_render_man ALL DEPENDS "${man_page}.gz")
    install(FILES "${man_page}.gz" DESTINATION share/man/man1)
endif()

# A native Debian package's documentation: the copyright in Debian's machine-readable format and the
# changelog, compressed as Debian compresses it (best, no name or time stamp).
set(debian_dir "${PROJECT_SOURCE_DIR}/installer/debian")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/debian/changelog.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/debian"
    COMMAND ${CMAKE_COMMAND} -E copy "${debian_dir}/changelog" "${CMAKE_BINARY_DIR}/debian/changelog"
    COMMAND gzip -9nf "${CMAKE_BINARY_DIR}/debian/changelog"
    DEPENDS "${debian_dir}/changelog"
    VERBATIM)
add_custom_target(dovrik_debian_changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog.gz")
install(FILES "${debian_dir}/copyright" "${CMAKE_BINARY_DIR}/debian/changelog.gz"
        DESTINATION share/doc/dovrik-compressor)

set(CPACK_PACKAGE_NAME "dovrik-compressor")
set(CPACK_PACKAGE_VENDOR "Dovrik Audio")
# The product version, which the plug-ins report to their hosts.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Debian's limit for the synopsis and for each line of the description is 80 characters.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "feed-forward compressor plug-ins (VST 2.4, VST3, LV2, CLAP) and file renderer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Dovrik Compressor is a feed-forward dynamics compressor with ratio, threshold,
attack, release, make-up gain and a click-free bypass. Its editor shows the
transfer curve with live level meters.

This package holds the two plug-ins, Dovrik Compressor Stereo and Dovrik
Compressor Mono, each as VST 2.4, VST3, LV2 and CLAP plug-in, and
dovrik-render, which renders audio files through a VST 2.4 plug-in.")
set(CPACK_PACKAGE_CONTACT "Dovrik Audio <packages@dovrik.audio>")
# The editor's link (editor/HomePage.h) goes to the product's own page on the same site.
set(CPACK_PACKAGE_HOMEPAGE_URL "https://dovrik.audio/compressor")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR "DEB;TGZ")
else()
    set(CPACK_GENERATOR "TGZ")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_amd64")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# CPack's own dpkg-shlibdeps run also adds ldconfig calls to postinst and postrm for any shared object
# under /usr/lib, plug-ins included, although the package has no library for the linker to find:
# cmake/CPackPreBuild.cmake runs dpkg-shlibdeps itself once the files are staged.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CPackPreBuild.cmake")
# The libraries the framework loads with dlopen when the editor opens (juce_gui_basics: X11 and its
# extensions, the screen saver extension), which dpkg-shlibdeps cannot see. check-package compares
# this list with the library names the packaged plug-ins hold.
set(CPACK_DOVRIK_DLOPENED_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxss1")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The tarball holds the same tree as the package, under usr/, and the licence's text
# (usr/share/doc/dovrik-compressor/LICENSE, cmake/CPackPreBuild.cmake).
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
