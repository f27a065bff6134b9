; The Windows installer of both plug-ins, made on Linux with makensis (installer/windows/CMakeLists.txt):
;   makensis -DVERSION=1.2.3 -DFILES=<staged files> -DOUTFILE=<setup.exe> DovrikCompressor.nsi
; FILES holds what installer/windows/Stage.cmake lays out (VST3/, CLAP/, VST2/, LICENSE.txt).
;
; The VST3 bundles go where every VST3 host looks, Common Files\VST3, and the CLAP plug-ins where every
; CLAP host looks, Common Files\CLAP. The VST 2.4 DLLs go into a folder the user chooses (/D= when
; silent): by default the one of the last install, else the one hosts registered in
; HKLM\Software\VST\VSTPluginsPath, else Program Files\VSTPlugins. The uninstaller, the licence and
; the record of what was installed where live in Program Files\Dovrik Audio\Dovrik Compressor and in
; the Uninstall key; uninstalling removes those files and folders, and no folder it did not make.
;
; Command line (silent installs): /S, /FORMATS=vst3,clap,vst2 (any of them; default: the formats of
; the last install, else all three), /D=<VST 2.4 folder> (last, unquoted). Exit codes: 0 installed,
; 1 cancelled, 2 a folder or format of the command line cannot be used (nothing changed) or a file
; could not be written, 3 a plug-in file is in use by a running program (nothing changed).
; The uninstaller (run in place with _?=, as the Uninstall key's commands do) exits 0 when everything
; is removed, 3 when a plug-in file is in use (nothing removed), and 3010 in the rare case that it
; could not leave its own file to a copy of itself (that file goes with the next restart).

Unicode true
; 64-bit stub: the plug-ins are 64-bit, and so are the folders and the registry view they belong in.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
; A file that cannot be written ends the install with an error; it is never skipped.
AllowSkipFiles off

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define PRODUCT "Dovrik Compressor"
!define PUBLISHER "Dovrik Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DovrikCompressor"
!define APP_DIR "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
!define VST3_DIR "$COMMONFILES64\VST3"
!define CLAP_DIR "$COMMONFILES64\CLAP"
!define EXIT_BAD_COMMAND_LINE 2
!define EXIT_FILE_IN_USE 3

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; No InstallDir: NSIS leaves $INSTDIR empty unless /D= named a usable folder, and .onInit chooses the
; default itself (an InstallDir or InstallDirRegKey would make a /D= equal to it, or a /D= that NSIS
; rejects, look like no /D= at all).
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE RequireAFormat
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderWithoutVst2
!define MUI_DIRECTORYPAGE_TEXT_TOP "The VST 2.4 plug-ins go into this folder. Choose the folder your host scans for VST 2.4 plug-ins (its plug-in settings say which). The VST3 plug-ins go into ${VST3_DIR} and the CLAP plug-ins into ${CLAP_DIR}, where every host of those formats finds them."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2.4 plug-in folder"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The VST 2.4 folder of the last install (the Uninstall key's record), where its DLLs are.
Var Vst2Folder
; The plug-in files that running programs hold, one per line, as CheckFileFree collects them.
Var Busy

; Helpers shared by the installer and the uninstaller: !insertmacro <name> "" for the installer's
; function, "un." for the uninstaller's.

; $0 a path to a file: adds it to $Busy when it exists and cannot be opened for writing and deleting
; with no sharing, as happens while a host has it loaded.
!macro CheckFileFreeFunction prefix
    Function ${prefix}CheckFileFree
        ${If} ${FileExists} $0
            ; GENERIC_WRITE | DELETE, no sharing, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL.
            System::Call 'kernel32::CreateFileW(w r0, i 0x40010000, i 0, p 0, i 3, i 0x80, p 0) p .r9'
            ${If} $9 == -1
                StrCpy $Busy "$Busy$\r$\n$0"
            ${Else}
                System::Call 'kernel32::CloseHandle(p r9)'
            ${EndIf}
        ${EndIf}
    FunctionEnd
!macroend
!insertmacro CheckFileFreeFunction ""
!insertmacro CheckFileFreeFunction "un."

; $0 the plug-in folder: $Busy gains the VST3 modules, the CLAP plug-ins or the VST 2.4 DLLs in it that
; are in use.
!macro CheckFormatFree prefix file
    Push $0
    StrCpy $0 "${file}"
    Call ${prefix}CheckFileFree
    Pop $0
!macroend
!macro CheckVst3Free prefix
    !insertmacro CheckFormatFree "${prefix}" "${VST3_DIR}\DovrikCompressorStereo.vst3\Contents\x86_64-win\DovrikCompressorStereo.vst3"
    !insertmacro CheckFormatFree "${prefix}" "${VST3_DIR}\DovrikCompressorMono.vst3\Contents\x86_64-win\DovrikCompressorMono.vst3"
!macroend
!macro CheckClapFree prefix
    !insertmacro CheckFormatFree "${prefix}" "${CLAP_DIR}\DovrikCompressorStereo.clap"
    !insertmacro CheckFormatFree "${prefix}" "${CLAP_DIR}\DovrikCompressorMono.clap"
!macroend
!macro CheckVst2Free prefix folder
    !insertmacro CheckFormatFree "${prefix}" "${folder}\DovrikCompressorStereo.dll"
    !insertmacro CheckFormatFree "${prefix}" "${folder}\DovrikCompressorMono.dll"
!macroend

; Removes the VST 2.4 DLLs from $Vst2Folder, where the Uninstall key says they are, and the folders
; the installer made for them, from the inside out, each only once empty.
!macro RemoveVst2Plugins
    ${If} $Vst2Folder != ""
        Delete "$Vst2Folder\DovrikCompressorStereo.dll"
        Delete "$Vst2Folder\DovrikCompressorMono.dll"
        ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "MadeVst2Folder"
        ${If} $1 != ""
            StrCpy $0 $Vst2Folder
            ${Do}
                RMDir $0
                ${IfThen} $0 == $1 ${|} ${ExitDo} ${|}
                ${GetParent} $0 $0
            ${LoopUntil} $0 == ""
        ${EndIf}
    ${EndIf}
!macroend

; Removes the folder $0 if the Uninstall key's value $1 says the installer made it, and only when
; nothing is left in it.
!macro RemoveMadeFolderFunction prefix
    Function ${prefix}RemoveMadeFolder
        ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" $1
        ${If} $2 = 1
            RMDir $0
        ${EndIf}
    FunctionEnd
!macroend
!insertmacro RemoveMadeFolderFunction ""
!insertmacro RemoveMadeFolderFunction "un."

; Writes 1 into the Uninstall key's value $1 when the folder $0 does not exist yet (so that the
; uninstaller removes it again, once empty), 0 otherwise.
Function RecordFolder
    ${If} ${FileExists} "$0\*.*"
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" $1 0
    ${Else}
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" $1 1
    ${EndIf}
FunctionEnd

; Nothing is changed while a host holds a plug-in file that the install would replace or remove
; (CheckFilesFree).
Section "-Files in use"
    Call CheckFilesFree
SectionEnd

Section "-Uninstaller"
    ; Folders recorded before anything is written into them; a reinstall keeps the first record.
    ClearErrors
    ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" "MadeAppFolder"
    ${If} ${Errors}
        StrCpy $0 "$PROGRAMFILES64\${PUBLISHER}"
        StrCpy $1 "MadePublisherFolder"
        Call RecordFolder
        StrCpy $0 "${APP_DIR}"
        StrCpy $1 "MadeAppFolder"
        Call RecordFolder
        StrCpy $0 "${VST3_DIR}"
        StrCpy $1 "MadeVst3Folder"
        Call RecordFolder
    ${EndIf}
    ; Recorded apart: an install from before the CLAP plug-ins has the others' records only.
    ClearErrors
    ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" "MadeClapFolder"
    ${If} ${Errors}
        StrCpy $0 "${CLAP_DIR}"
        StrCpy $1 "MadeClapFolder"
        Call RecordFolder
    ${EndIf}
    SetOutPath "${APP_DIR}"
    File "${FILES}\LICENSE.txt"
    WriteUninstaller "${APP_DIR}\uninstall.exe"
SectionEnd

Section "VST3 plug-ins (Stereo and Mono)" SectionVst3
    SetOutPath "${VST3_DIR}"
    File /r "${FILES}\VST3\*"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Vst3" 1
SectionEnd

Section "CLAP plug-ins (Stereo and Mono)" SectionClap
    SetOutPath "${CLAP_DIR}"
    File "${FILES}\CLAP\DovrikCompressorStereo.clap"
    File "${FILES}\CLAP\DovrikCompressorMono.clap"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Clap" 1
SectionEnd

Section "VST 2.4 plug-ins (Stereo and Mono)" SectionVst2
    ; A reinstall into another folder moves the plug-ins there.
    ${If} $Vst2Folder != $INSTDIR
        !insertmacro RemoveVst2Plugins
    ${EndIf}
    StrCpy $Vst2Folder $INSTDIR
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
    ${If} $0 != $Vst2Folder
        ; The outermost of the folders that SetOutPath is about to make, or none.
        StrCpy $0 $Vst2Folder
        StrCpy $1 ""
        ${Do}
            ${If} $0 == ""
            ${OrIf} ${FileExists} "$0\*.*"
                ${ExitDo}
            ${EndIf}
            StrCpy $1 $0
            ${GetParent} $0 $0
        ${Loop}
        WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeVst2Folder" $1
    ${EndIf}
    SetOutPath $Vst2Folder
    File "${FILES}\VST2\DovrikCompressorStereo.dll"
    File "${FILES}\VST2\DovrikCompressorMono.dll"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder" $Vst2Folder
SectionEnd

; An upgrade or reinstall without a format that the last install had removes that format's files.
Section "-Formats left out"
    ${IfNot} ${SectionIsSelected} ${SectionVst3}
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Vst3"
        ${If} $0 = 1
            RMDir /r "${VST3_DIR}\DovrikCompressorStereo.vst3"
            RMDir /r "${VST3_DIR}\DovrikCompressorMono.vst3"
            StrCpy $0 "${VST3_DIR}"
            StrCpy $1 "MadeVst3Folder"
            Call RemoveMadeFolder
            WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Vst3" 0
        ${EndIf}
    ${EndIf}
    ${IfNot} ${SectionIsSelected} ${SectionClap}
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Clap"
        ${If} $0 = 1
            Delete "${CLAP_DIR}\DovrikCompressorStereo.clap"
            Delete "${CLAP_DIR}\DovrikCompressorMono.clap"
            StrCpy $0 "${CLAP_DIR}"
            StrCpy $1 "MadeClapFolder"
            Call RemoveMadeFolder
            WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Clap" 0
        ${EndIf}
    ${EndIf}
    ${IfNot} ${SectionIsSelected} ${SectionVst2}
        !insertmacro RemoveVst2Plugins
        DeleteRegValue HKLM "${UNINSTALL_KEY}" "Vst2Folder"
        DeleteRegValue HKLM "${UNINSTALL_KEY}" "MadeVst2Folder"
        StrCpy $Vst2Folder ""
    ${EndIf}
SectionEnd

Section "-Register"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${APP_DIR}\uninstall.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${APP_DIR}"
    ; Run in place (_?=), so that whoever runs them gets the uninstaller's own exit code; without it
    ; the uninstaller starts a copy of itself and ends at once with 0.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"${APP_DIR}\uninstall.exe" _?=${APP_DIR}'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"${APP_DIR}\uninstall.exe" /S _?=${APP_DIR}'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; The formats of this install, the default of the next one.
    StrCpy $0 ""
    ${If} ${SectionIsSelected} ${SectionVst3}
        StrCpy $0 "$0,vst3"
    ${EndIf}
    ${If} ${SectionIsSelected} ${SectionClap}
        StrCpy $0 "$0,clap"
    ${EndIf}
    ${If} ${SectionIsSelected} ${SectionVst2}
        StrCpy $0 "$0,vst2"
    ${EndIf}
    StrCpy $0 $0 "" 1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Formats" $0
    ; What was installed, in KiB, as "Apps & features" shows it.
    StrCpy $3 0
    ${GetSize} "${APP_DIR}" "/S=0K" $0 $1 $2
    IntOp $3 $3 + $0
    ${If} ${SectionIsSelected} ${SectionVst3}
        ${GetSize} "${VST3_DIR}\DovrikCompressorStereo.vst3" "/S=0K" $0 $1 $2
        IntOp $3 $3 + $0
        ${GetSize} "${VST3_DIR}\DovrikCompressorMono.vst3" "/S=0K" $0 $1 $2
        IntOp $3 $3 + $0
    ${EndIf}
    ${If} ${SectionIsSelected} ${SectionClap}
        ${GetSize} "${CLAP_DIR}" "/M=DovrikCompressor*.clap /S=0K /G=0" $0 $1 $2
        IntOp $3 $3 + $0
    ${EndIf}
    ${If} ${SectionIsSelected} ${SectionVst2}
        ${GetSize} "$Vst2Folder" "/M=DovrikCompressor*.dll /S=0K /G=0" $0 $1 $2
        IntOp $3 $3 + $0
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $3
SectionEnd

; $0 a folder as a user or a host wrote it: without quotes around it or backslashes after it (a
; drive's root keeps its own).
Function NormaliseFolder
    StrCpy $1 $0 1
    ${If} $1 == '"'
        StrCpy $0 $0 "" 1
        StrCpy $1 $0 1 -1
        ${IfThen} $1 == '"' ${|} StrCpy $0 $0 -1 ${|}
    ${EndIf}
    ${Do}
        StrLen $1 $0
        StrCpy $2 $0 1 -1
        ${IfThen} $1 <= 3 ${|} ${ExitDo} ${|}
        ${IfThen} $2 != "\" ${|} ${ExitDo} ${|}
        StrCpy $0 $0 -1
    ${Loop}
FunctionEnd

; $0 a normalised folder: sets the error flag unless it is a full path (X:\... or \\server\share\...,
; not a drive's root) on a drive or share that exists.
Function CheckFolder
    ${GetRoot} $0 $1
    StrLen $2 $1
    StrCpy $3 $0 1 $2
    StrCpy $4 $0 "" $2
    ${If} $1 == ""
    ${OrIf} $3 != "\"
    ${OrIf} $4 == "\"
        SetErrors
        Return
    ${EndIf}
    System::Call 'kernel32::GetFileAttributesW(w "$1\") i .r2'
    ${If} $2 = -1
        SetErrors
    ${EndIf}
FunctionEnd

; $R1 a comma-separated list of formats (vst3, clap, vst2, any case, spaces ignored) -> $R3 a mask
; (1 VST3, 2 CLAP, 4 VST 2.4); the error flag when a name is not one of them or there is none.
Function ParseFormats
    StrCpy $R3 0
    StrCpy $R4 $R1
    ${Do}
        StrCpy $R5 ""
        ${Do}
            StrCpy $R6 $R4 1
            StrCpy $R4 $R4 "" 1
            ${If} $R6 == ","
            ${OrIf} $R6 == ""
                ${ExitDo}
            ${EndIf}
            ${IfThen} $R6 != " " ${|} StrCpy $R5 "$R5$R6" ${|}
        ${Loop}
        ${If} $R5 == "vst3"
            IntOp $R3 $R3 | 1
        ${ElseIf} $R5 == "clap"
            IntOp $R3 $R3 | 2
        ${ElseIf} $R5 == "vst2"
            IntOp $R3 $R3 | 4
        ${Else}
            SetErrors
            Return
        ${EndIf}
    ${LoopUntil} $R6 == ""
    ${IfThen} $R3 = 0 ${|} SetErrors ${|}
FunctionEnd

; Ends the installer before it changes anything: the message $R9 (in a window unless silent), exit code
; EXIT_BAD_COMMAND_LINE.
Function RefuseCommandLine
    MessageBox MB_OK|MB_ICONSTOP $R9 /SD IDOK
    SetErrorLevel ${EXIT_BAD_COMMAND_LINE}
    Quit
FunctionEnd

Function .onInit
    SetRegView 64
    ; The formats: /FORMATS= on the command line, else those of the last install, else all three.
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/FORMATS=" $R1
    ${If} ${Errors}
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "Formats"
        ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayName"
        ${If} $R1 == ""
        ${AndIf} $0 != ""
            ; An install by a version that kept no list: what its records say it installed.
            ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Vst3"
            ${IfThen} $0 = 1 ${|} StrCpy $R1 "$R1,vst3" ${|}
            ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Clap"
            ${IfThen} $0 = 1 ${|} StrCpy $R1 "$R1,clap" ${|}
            ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
            ${IfThen} $0 != "" ${|} StrCpy $R1 "$R1,vst2" ${|}
            StrCpy $R1 $R1 "" 1
        ${EndIf}
        ${IfThen} $R1 == "" ${|} StrCpy $R1 "vst3,clap,vst2" ${|}
        ClearErrors
        Call ParseFormats
        ${IfThen} ${Errors} ${|} StrCpy $R3 7 ${|}
    ${Else}
        Call ParseFormats
        ${If} ${Errors}
            StrCpy $R9 "/FORMATS=$R1 is not a list of formats: give one or more of vst3, clap and vst2, separated by commas."
            Call RefuseCommandLine
        ${EndIf}
    ${EndIf}
    IntOp $0 $R3 & 1
    ${IfThen} $0 = 0 ${|} !insertmacro UnselectSection ${SectionVst3} ${|}
    IntOp $0 $R3 & 2
    ${IfThen} $0 = 0 ${|} !insertmacro UnselectSection ${SectionClap} ${|}
    IntOp $0 $R3 & 4
    ${IfThen} $0 = 0 ${|} !insertmacro UnselectSection ${SectionVst2} ${|}

    ; The VST 2.4 folder. NSIS takes " /D=..." off the end of the command line ($CMDLINE) before this
    ; runs and puts the folder in $INSTDIR only if it finds it usable; the command line as Windows
    ; holds it tells whether /D= was given at all.
    System::Call 'kernel32::GetCommandLineW() t .r0'
    StrLen $1 $CMDLINE
    StrCpy $2 $0 4 $1
    ${If} $2 == " /D="
        IntOp $1 $1 + 4
        StrCpy $0 $0 "" $1
        StrCpy $R9 $0
        Call NormaliseFolder
        ClearErrors
        Call CheckFolder
        ${If} ${Errors}
            StrCpy $R9 "/D=$R9 is not a folder that can be made: give a full path on a drive that exists."
            Call RefuseCommandLine
        ${EndIf}
    ${Else}
        ; The folder of the last install, else the one hosts registered, else the usual one.
        ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
        ClearErrors
        Call CheckFolder
        ${If} ${Errors}
            ReadRegStr $0 HKLM "Software\VST" "VSTPluginsPath"
            ; Hosts write it as REG_SZ or REG_EXPAND_SZ (%ProgramFiles%\...), with or without a
            ; backslash at the end.
            ExpandEnvStrings $0 $0
            Call NormaliseFolder
            ClearErrors
            Call CheckFolder
            ${IfThen} ${Errors} ${|} StrCpy $0 "$PROGRAMFILES64\VSTPlugins" ${|}
        ${EndIf}
    ${EndIf}
    StrCpy $INSTDIR $0
FunctionEnd

; Asks the user to close the host and retry while a plug-in file that the install would replace or
; remove is in use; a silent install, or a click on Cancel, ends it there with EXIT_FILE_IN_USE.
Function CheckFilesFree
    SetRegView 64
    ReadRegStr $Vst2Folder HKLM "${UNINSTALL_KEY}" "Vst2Folder"
    ${Do}
        StrCpy $Busy ""
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Vst3"
        ${If} ${SectionIsSelected} ${SectionVst3}
        ${OrIf} $0 = 1
            !insertmacro CheckVst3Free ""
        ${EndIf}
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Clap"
        ${If} ${SectionIsSelected} ${SectionClap}
        ${OrIf} $0 = 1
            !insertmacro CheckClapFree ""
        ${EndIf}
        ${If} $Vst2Folder != ""
            !insertmacro CheckVst2Free "" "$Vst2Folder"
        ${EndIf}
        ${If} ${SectionIsSelected} ${SectionVst2}
            !insertmacro CheckVst2Free "" "$INSTDIR"
        ${EndIf}
        ${IfThen} $Busy == "" ${|} ${ExitDo} ${|}
        DetailPrint "In use by a running program:$Busy"
        ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "A running program, probably a host, has these plug-in files loaded:$Busy$\r$\n$\r$\nClose it and click Retry, or click Cancel to leave the installed version as it is." /SD IDCANCEL IDRETRY`
            SetErrorLevel ${EXIT_FILE_IN_USE}
            Abort "Nothing was changed: plug-in files are in use."
        ${EndIf}
    ${Loop}
FunctionEnd

; The folder page is for the VST 2.4 plug-ins alone.
Function SkipFolderWithoutVst2
    ${IfNot} ${SectionIsSelected} ${SectionVst2}
        Abort
    ${EndIf}
FunctionEnd

Function RequireAFormat
    ${IfNot} ${SectionIsSelected} ${SectionVst3}
    ${AndIfNot} ${SectionIsSelected} ${SectionClap}
    ${AndIfNot} ${SectionIsSelected} ${SectionVst2}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Choose at least one format."
        Abort
    ${EndIf}
FunctionEnd

; The uninstaller runs in place when started with _?= (as the Uninstall key's commands do), so that
; its exit code is the caller's to see; it cannot remove its own file while it runs, and leaves that
; to a copy of itself in the temporary folder, started with /REMOVESELF=<its process id> /MADE=<the
; folders of its own that the install made>, which waits for it to end.
Function un.onInit
    SetRegView 64
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/REMOVESELF=" $R1
    ${IfNot} ${Errors}
        ${GetOptions} $R0 "/MADE=" $R2
        ; SYNCHRONIZE; at most a minute.
        System::Call 'kernel32::OpenProcess(i 0x100000, i 0, i R1) p .r0'
        ${If} $0 != 0
            System::Call 'kernel32::WaitForSingleObject(p r0, i 60000) i'
            System::Call 'kernel32::CloseHandle(p r0)'
        ${EndIf}
        Delete "${APP_DIR}\uninstall.exe"
        IntOp $0 $R2 & 1
        ${IfThen} $0 = 1 ${|} RMDir "${APP_DIR}" ${|}
        IntOp $0 $R2 & 2
        ${IfThen} $0 = 2 ${|} RMDir "$PROGRAMFILES64\${PUBLISHER}" ${|}
        ; This copy goes with the next restart, as NSIS's own copy of an uninstaller does.
        Delete /REBOOTOK "$EXEPATH"
        Quit
    ${EndIf}
FunctionEnd

Section "Uninstall"
    ; Nothing is removed while a host holds a plug-in file.
    ReadRegStr $Vst2Folder HKLM "${UNINSTALL_KEY}" "Vst2Folder"
    ${Do}
        StrCpy $Busy ""
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Vst3"
        ${If} $0 = 1
            !insertmacro CheckVst3Free "un."
        ${EndIf}
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Clap"
        ${If} $0 = 1
            !insertmacro CheckClapFree "un."
        ${EndIf}
        ${If} $Vst2Folder != ""
            !insertmacro CheckVst2Free "un." "$Vst2Folder"
        ${EndIf}
        ${IfThen} $Busy == "" ${|} ${ExitDo} ${|}
        DetailPrint "In use by a running program:$Busy"
        ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "A running program, probably a host, has these plug-in files loaded:$Busy$\r$\n$\r$\nClose it and click Retry, or click Cancel to keep ${PRODUCT} installed." /SD IDCANCEL IDRETRY`
            SetErrorLevel ${EXIT_FILE_IN_USE}
            Abort "Nothing was removed: plug-in files are in use."
        ${EndIf}
    ${Loop}

    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Vst3"
    ${If} $0 = 1
        RMDir /r "${VST3_DIR}\DovrikCompressorStereo.vst3"
        RMDir /r "${VST3_DIR}\DovrikCompressorMono.vst3"
        StrCpy $0 "${VST3_DIR}"
        StrCpy $1 "MadeVst3Folder"
        Call un.RemoveMadeFolder
    ${EndIf}
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Clap"
    ${If} $0 = 1
        Delete "${CLAP_DIR}\DovrikCompressorStereo.clap"
        Delete "${CLAP_DIR}\DovrikCompressorMono.clap"
        StrCpy $0 "${CLAP_DIR}"
        StrCpy $1 "MadeClapFolder"
        Call un.RemoveMadeFolder
    ${EndIf}
    !insertmacro RemoveVst2Plugins
    Delete "${APP_DIR}\LICENSE.txt"
    ReadRegDWORD $R1 HKLM "${UNINSTALL_KEY}" "MadeAppFolder"
    ReadRegDWORD $R2 HKLM "${UNINSTALL_KEY}" "MadePublisherFolder"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${If} $EXEDIR == "${APP_DIR}"
        ; In place: a copy of this uninstaller removes its file once it has ended.
        GetTempFileName $0
        System::Call 'kernel32::CopyFileW(w "$EXEPATH", w r0, i 0) i .r1'
        System::Call 'kernel32::GetCurrentProcessId() i .r2'
        IntOp $3 $R2 << 1
        IntOp $3 $3 | $R1
        ${If} $1 <> 0
            Exec '"$0" /S /REMOVESELF=$2 /MADE=$3 _?=$TEMP'
        ${Else}
            ; No copy: the file and its folders go with the next restart, and the exit code says so.
            Delete /REBOOTOK "${APP_DIR}\uninstall.exe"
            ${IfThen} $R1 = 1 ${|} RMDir /REBOOTOK "${APP_DIR}" ${|}
            ${IfThen} $R2 = 1 ${|} RMDir /REBOOTOK "$PROGRAMFILES64\${PUBLISHER}" ${|}
            SetErrorLevel 3010
        ${EndIf}
    ${Else}
        ; Started without _?=, from NSIS's own copy in the temporary folder.
        Delete "${APP_DIR}\uninstall.exe"
        ${If} $R1 = 1
            RMDir "${APP_DIR}"
        ${EndIf}
        ${If} $R2 = 1
            RMDir "$PROGRAMFILES64\${PUBLISHER}"
        ${EndIf}
    ${EndIf}
SectionEnd
