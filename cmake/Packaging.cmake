# Installing and packaging. `cmake --install` follows the GNU layout under the prefix, where Linux
# hosts look with a prefix of /usr or /usr/local:
#   lib/vst/   the VST 2.4 plug-ins (.so)        lib/vst3/  the VST3 bundles
#   lib/lv2/   the LV2 bundles                   bin/       dovrik-render
#   lib/clap/  the CLAP plug-ins (.clap)
# (the plug-ins' own rules are in cmake/Deliverables.cmake and cmake/Clap.cmake). Release installs are stripped.
# `cpack --config <build>/CPackConfig.cmake` makes a .deb and a .tar.gz of the same files.
install(TARGETS dovrik-render RUNTIME DESTINATION bin)
dovrik_strip_installed("bin/dovrik-render")


set(CPACK_PACKAGE_NAME "dovrik-compressor")
set(CPACK_PACKAGE_VENDOR "Dovrik Audio")
# The product version, which the plug-ins report to their hosts.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Feed-forward dynamics compressor plug-in (VST 2.4, VST3, LV2, CLAP) and file renderer")
set(CPACK_PACKAGE_CONTACT "Dovrik Audio <https://dovrik.audio>")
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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Dovrik Compressor Stereo and Mono as VST 2.4, VST3, LV2 and CLAP plug-ins, and dovrik-render,\n which renders audio files through them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The tarball holds the same tree as the package, under usr/.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
