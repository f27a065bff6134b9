# cmake -DZIP=... -DSTAGE=... -DWORK=... -P CheckZip.cmake: the zip for manual installs holds, in its
# one top folder, exactly the staged files of the installer (the plug-ins of every format, the
# licence, the read-me), byte for byte.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ZIP} does not unpack")
endif()
get_filename_component(top "${STAGE}" NAME)
file(GLOB_RECURSE unpacked RELATIVE "${WORK}/${top}" "${WORK}/${top}/*")
file(GLOB_RECURSE staged RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT unpacked)
list(SORT staged)
if(NOT unpacked STREQUAL staged)
    message(FATAL_ERROR "the zip holds '${unpacked}', the installer '${staged}'")
endif()
foreach(expected CLAP/DovrikCompressorStereo.clap CLAP/DovrikCompressorMono.clap VST2/DovrikCompressorStereo.dll
                 VST2/DovrikCompressorMono.dll
                 VST3/DovrikCompressorStereo.vst3/Contents/x86_64-win/DovrikCompressorStereo.vst3
                 VST3/DovrikCompressorMono.vst3/Contents/x86_64-win/DovrikCompressorMono.vst3)
    if(NOT expected IN_LIST staged)
        message(FATAL_ERROR "the zip has no ${expected}")
    endif()
endforeach()
foreach(file IN LISTS staged)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${STAGE}/${file}" "${WORK}/${top}/${file}"
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "${file} in the zip is not the staged one")
    endif()
endforeach()
list(LENGTH staged count)
message(STATUS "the zip holds the ${count} staged files")
