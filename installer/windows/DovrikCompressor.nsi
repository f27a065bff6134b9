; The Windows installer of both plug-ins, made on Linux with makensis (installer/windows/CMakeLists.txt):
;   makensis -DVERSION=1.2.3 -DFILES=<staged files> -DOUTFILE=<setup.exe> DovrikCompressor.nsi
; FILES holds what installer/windows/Stage.cmake lays out (VST3/, CLAP/, VST2/, LICENSE.txt).
;
; The VST3 bundles go where every VST3 host looks, Common Files\VST3, and the CLAP plug-ins where every
; CLAP host looks, Common Files\CLAP. The VST 2.4 DLLs go into a folder
; the user chooses (/D= when silent): by default the one hosts registered in
; HKLM\Software\VST\VSTPluginsPath, else Program Files\VSTPlugins. The uninstaller, the licence and
; the record of what was installed where live in Program Files\Dovrik Audio\Dovrik Compressor and in
; the Uninstall key; uninstalling removes those files and folders, and no folder it did not make.

Unicode true
; 64-bit stub: the plug-ins are 64-bit, and so are the folders and the registry view they belong in.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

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

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\VSTPlugins"
InstallDirRegKey HKLM "Software\VST" "VSTPluginsPath"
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

Var Vst2Folder

Function .onInit
    SetRegView 64
    ; An earlier install of ours keeps its VST 2.4 folder unless the command line names one. NSIS
    ; takes /D= off the command line before this runs, so $INSTDIR tells: it holds the default
    ; (InstallDirRegKey, else InstallDir) unless /D= named another folder.
    ReadRegStr $0 HKLM "Software\VST" "VSTPluginsPath"
    ${If} $0 == ""
        StrCpy $0 "$PROGRAMFILES64\VSTPlugins"
    ${EndIf}
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
    ${If} $INSTDIR == $0
    ${AndIf} $1 != ""
        StrCpy $INSTDIR $1
    ${EndIf}
FunctionEnd

; Writes 1 into the Uninstall key's value $1 when the folder $0 does not exist yet (so that the
; uninstaller removes it again, once empty), 0 otherwise.
Function RecordFolder
    ${If} ${FileExists} "$0\*.*"
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" $1 0
    ${Else}
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" $1 1
    ${EndIf}
FunctionEnd

Section "-Uninstaller"
    SetRegView 64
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

Section "VST 2.4 plug-ins (Stereo and Mono)" SectionVst2
    ; A reinstall into another folder moves the plug-ins there.
    ReadRegStr $Vst2Folder HKLM "${UNINSTALL_KEY}" "Vst2Folder"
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

Section "-Register"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${APP_DIR}\uninstall.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${APP_DIR}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"${APP_DIR}\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"${APP_DIR}\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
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

; The folder page is for the VST 2.4 plug-ins alone.
Function SkipFolderWithoutVst2
    ${IfNot} ${SectionIsSelected} ${SectionVst2}
        Abort
    ${EndIf}
FunctionEnd

; Removes the folder $0 if the Uninstall key's value $1 says the installer made it, and only when
; nothing is left in it.
Function un.RemoveMadeFolder
    ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" $1
    ${If} $2 = 1
        RMDir $0
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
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
    ReadRegStr $Vst2Folder HKLM "${UNINSTALL_KEY}" "Vst2Folder"
    !insertmacro RemoveVst2Plugins
    Delete "${APP_DIR}\LICENSE.txt"
    Delete "${APP_DIR}\uninstall.exe"
    StrCpy $0 "${APP_DIR}"
    StrCpy $1 "MadeAppFolder"
    Call un.RemoveMadeFolder
    StrCpy $0 "$PROGRAMFILES64\${PUBLISHER}"
    StrCpy $1 "MadePublisherFolder"
    Call un.RemoveMadeFolder
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
