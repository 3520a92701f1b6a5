; The Windows installer of tarnel, built by makensis from cmake/windows.cmake
; (target windows_package), which defines:
;   VERSION   the program's version, as "1.02"
;   VERSION4  the same as four numbers, as "1.2.0.0"
;   STAGE     the folder holding tarnel.exe, LICENSE.txt and LIESMICH.txt
;   ICON      tarnel.ico
;   OUTFILE   the installer to write
;
; It installs for all users into the 64-bit program folder, adds a
; Start-menu entry and an uninstaller, and offers tarnel under "Öffnen mit"
; for .csv and .txt files without taking their default program away.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tarnel"
!define PROGID "tarnel.Tabelle"
!define APPKEY "Software\Classes\Applications\tarnel.exe"

Name "tarnel"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\tarnel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "tarnel ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1031 "ProductName" "tarnel"
VIAddVersionKey /LANG=1031 "CompanyName" "kessow"
VIAddVersionKey /LANG=1031 "FileDescription" "tarnel ${VERSION} Installation"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "Copyright (c) 2026 kessow"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarnel.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LIESMICH.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; Explorer reads file associations once; this tells it they changed.
!macro NotifyShell
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section "tarnel"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}/tarnel.exe"
  File "${STAGE}/LICENSE.txt"
  File "${STAGE}/LIESMICH.txt"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"

  CreateShortcut "$SMPROGRAMS\tarnel.lnk" "$INSTDIR\tarnel.exe" "" "$INSTDIR\tarnel.exe" 0 \
    SW_SHOWNORMAL "" "Editor für CSV Dateien"

  ; "Öffnen mit": the program under its own name, for the two extensions,
  ; and a file type that .csv and .txt list among the programs that may
  ; open them. Their default value, the program a double click starts, is
  ; left alone.
  WriteRegStr HKLM "${APPKEY}" "FriendlyAppName" "tarnel"
  WriteRegStr HKLM "${APPKEY}\DefaultIcon" "" "$INSTDIR\tarnel.exe,0"
  WriteRegStr HKLM "${APPKEY}\shell\open\command" "" '"$INSTDIR\tarnel.exe" "%1"'
  WriteRegStr HKLM "${APPKEY}\SupportedTypes" ".csv" ""
  WriteRegStr HKLM "${APPKEY}\SupportedTypes" ".txt" ""
  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Tabelle (tarnel)"
  WriteRegStr HKLM "Software\Classes\${PROGID}" "FriendlyTypeName" "Tabelle (tarnel)"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\tarnel.exe,0"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\tarnel.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\.csv\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKLM "Software\Classes\.txt\OpenWithProgids" "${PROGID}" ""

  ; The entry under "Apps" / "Programme und Features".
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tarnel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "kessow"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnel.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  !insertmacro NotifyShell
SectionEnd

; The user's own setting (the separator convention, under
; HKEY_CURRENT_USER\Software\kessow\ROVArariz) stays, as do the user's files
; and their .bak copies.
Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\tarnel.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\LIESMICH.txt"
  Delete "$INSTDIR\Deinstallieren.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\tarnel.lnk"

  DeleteRegValue HKLM "Software\Classes\.csv\OpenWithProgids" "${PROGID}"
  DeleteRegValue HKLM "Software\Classes\.txt\OpenWithProgids" "${PROGID}"
  ; Each key goes only when nothing is left in it: no subkey and no value
  ; (/ifempty alone looks at subkeys only, and would take other programs'
  ; entries with it). On a system where no other program claimed .csv, the
  ; installer made its key, and so it goes too.
  DeleteRegKey /ifempty /ifnovalues HKLM "Software\Classes\.csv\OpenWithProgids"
  DeleteRegKey /ifempty /ifnovalues HKLM "Software\Classes\.txt\OpenWithProgids"
  DeleteRegKey /ifempty /ifnovalues HKLM "Software\Classes\.csv"
  DeleteRegKey /ifempty /ifnovalues HKLM "Software\Classes\.txt"
  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegKey HKLM "${APPKEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  !insertmacro NotifyShell
SectionEnd
