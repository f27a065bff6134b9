# cmake -DDEST=... -DSTRIP=... -DSTEREO=... -DMONO=... -DSTEREO_VST3=... -DMONO_VST3=...
#       -DSTEREO_CLAP=... -DMONO_CLAP=... -DLICENSE=... -DREADME=... -P Stage.cmake
# Lays out what the installer and the zip hold, the plug-ins stripped of their symbol tables:
#   VST3/<Name>.vst3/Contents/x86_64-win/<Name>.vst3, CLAP/<Name>.clap, VST2/<Name>.dll, LICENSE.txt,
#   README.txt
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${DEST}")
foreach(module "${STEREO_VST3}" "${MONO_VST3}")
    get_filename_component(name "${module}" NAME_WE)
    set(dir "${DEST}/VST3/${name}.vst3/Contents/x86_64-win")
    file(MAKE_DIRECTORY "${dir}")
    execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${dir}/${name}.vst3" "${module}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(MAKE_DIRECTORY "${DEST}/CLAP")
foreach(plugin "${STEREO_CLAP}" "${MONO_CLAP}")
    get_filename_component(name "${plugin}" NAME)
    execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${DEST}/CLAP/${name}" "${plugin}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(MAKE_DIRECTORY "${DEST}/VST2")
foreach(dll "${STEREO}" "${MONO}")
    get_filename_component(name "${dll}" NAME)
    execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${DEST}/VST2/${name}" "${dll}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Windows' own line ends, for Notepad and the installer's licence page alike.
configure_file("${LICENSE}" "${DEST}/LICENSE.txt" COPYONLY)
file(READ "${DEST}/LICENSE.txt" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${DEST}/LICENSE.txt" "${text}")
configure_file("${README}" "${DEST}/README.txt" COPYONLY)
