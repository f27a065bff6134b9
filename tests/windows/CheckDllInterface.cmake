# cmake -DOBJDUMP=... -DDLL=... [-DEXPORTS=a;b] -P CheckDllInterface.cmake: a plug-in DLL is named
# without the "lib" prefix, exports EXPORTS (in name order; VSTPluginMain by default) and nothing else,
# imports only DLLs that every Windows has (no MinGW runtime, no image or compression library beside
# it), and none of the audio's math functions.
cmake_minimum_required(VERSION 3.22)
if(NOT DEFINED EXPORTS)
    set(EXPORTS VSTPluginMain)
endif()
get_filename_component(name "${DLL}" NAME)
if(name MATCHES "^lib")
    message(FATAL_ERROR "${name}: the file name has the lib prefix")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

# The export names follow the "[Ordinal/Name Pointer] Table" heading, one "[ n] name" per line up to
# the next empty line.
set(exports "")
string(FIND "${dump}" "[Ordinal/Name Pointer] Table\n" at)
if(at GREATER_EQUAL 0)
    string(SUBSTRING "${dump}" ${at} -1 rest)
    string(FIND "${rest}" "\n\n" blockEnd)
    string(SUBSTRING "${rest}" 0 ${blockEnd} exportsBlock)
    string(REPLACE "\n" ";" exportLines "${exportsBlock}")
    foreach(line IN LISTS exportLines)
        if(line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
            list(APPEND exports "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endif()
if(NOT exports STREQUAL EXPORTS)
    message(FATAL_ERROR "${name} exports '${exports}', not '${EXPORTS}' alone")
endif()

set(systemDlls ADVAPI32 COMDLG32 DXGI GDI32 IMM32 KERNEL32 MSVCRT OLE32 OLEAUT32 SHELL32 SHLWAPI USER32
               VERSION WININET WINMM WS2_32 WSOCK32 D2D1 DWRITE D3D11 DWMAPI UXTHEME COMCTL32 CRYPT32 RPCRT4)
string(REGEX MATCHALL "DLL Name: [^\n]+" importLines "${dump}")
if(NOT importLines)
    message(FATAL_ERROR "${name}: no import table found")
endif()
foreach(line IN LISTS importLines)
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(TOUPPER "${dll}" upper)
    string(REGEX REPLACE "\\.DLL$" "" upper "${upper}")
    if(NOT upper IN_LIST systemDlls)
        message(FATAL_ERROR "${name} imports ${dll}, which is not a Windows system DLL")
    endif()
endforeach()
# The exponentials, powers and logarithms the audio and the parameter mappings compute with are
# linked into the DLL (MinGW-w64's own), not taken from the C runtime DLL: under Wine that DLL is
# Wine's, and the tests would check other math than Windows runs.
foreach(function exp expf pow powf log logf exp2f log2f)
    if(dump MATCHES "\n\t[0-9a-f]+\t +[0-9]+  ${function}\n")
        message(FATAL_ERROR "${name} imports ${function} from a system DLL")
    endif()
endforeach()
message(STATUS "${name}: exports ${EXPORTS} only; imports ${importLines}")
