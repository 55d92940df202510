; The installer: per machine, a Start-menu entry, .stcr files opening with
; the editor, and an uninstaller that removes the files it installed and
; nothing of the user's (projects, settings, logs). /S runs it silently.
; makensis -DVERSION=... -DSTAGE=folder -DFILES=files.nsh -DOUTFILE=setup.exe

; A 64-bit installer for a 64-bit program: it also runs where no 32-bit
; layer is installed (a Wine without its 32-bit half, Windows without WoW64).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"
!include "${FILES}"

!define APP "Stopcaster"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Stopcaster"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "Software\Velmora\Stopcaster" "InstallDir"
RequestExecutionLevel admin

!define MUI_ICON "${STAGE}\stopcaster.ico"
!define MUI_UNICON "${STAGE}\stopcaster.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licences\README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Stopcaster"
    !insertmacro STCR_INSTALL_FILES
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "Software\Velmora\Stopcaster" "InstallDir" "$INSTDIR"

    CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\stopcaster.exe" "" "$INSTDIR\stopcaster.ico"

    WriteRegStr HKLM "Software\Classes\.stcr" "" "Stopcaster.Project"
    WriteRegStr HKLM "Software\Classes\Stopcaster.Project" "" "Stopcaster project"
    WriteRegStr HKLM "Software\Classes\Stopcaster.Project\DefaultIcon" "" "$INSTDIR\stopcaster.ico"
    WriteRegStr HKLM "Software\Classes\Stopcaster.Project\shell\open\command" "" '"$INSTDIR\stopcaster.exe" "%1"'
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velmora"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\stopcaster.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    !insertmacro STCR_REMOVE_FILES
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${APP}.lnk"

    ; Only while .stcr still names this program's type.
    ReadRegStr $0 HKLM "Software\Classes\.stcr" ""
    StrCmp $0 "Stopcaster.Project" 0 +2
    DeleteRegKey HKLM "Software\Classes\.stcr"
    DeleteRegKey HKLM "Software\Classes\Stopcaster.Project"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    DeleteRegKey HKLM "Software\Velmora\Stopcaster"
    DeleteRegKey /ifempty HKLM "Software\Velmora"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
