; The Windows installer, made by scripts/windows.sh with Debian's makensis:
;   makensis -DVERSION=0.1.0 -DSTAGE=<installed files> -DOUTFILE=<setup.exe>
; It installs the programs, makes the data folder (drive C: of the
; programs; the user's Documents\tevrak unless another is chosen, or
; given as /DATA=folder) with dorel.SAV and tivan.sav, and Start-menu
; shortcuts that open an 80 by 25 console in it. The uninstaller leaves the
; data folder. /S installs silently; /D=folder (last) sets the program's.
; 64-bit like the programs (and wine64 alone runs it).
Target amd64-unicode
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "tevrak ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\tevrak"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tevrak"
Var DataFolder

Page directory
PageEx directory
  DirVar $DataFolder
  DirText "The data folder holds the settings, the data files and the printout: it is drive C: of brolix and tivan." "Data folder"
PageExEnd
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  StrCpy $DataFolder "$DOCUMENTS\tevrak"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DATA=" $1
  ${IfNot} ${Errors}
    StrCpy $DataFolder $1
  ${EndIf}
FunctionEnd

; A shortcut that runs `program` in an 80 by 25 console in the data folder;
; the window stays after the program has ended, with its last screen.
!macro ProgramShortcut name program
  CreateShortcut "$SMPROGRAMS\tevrak\${name}.lnk" "$SYSDIR\cmd.exe" '/k "mode con: cols=80 lines=25 >nul 2>&1 & "$INSTDIR\${program}""' "$INSTDIR\${program}"
!macroend

Section
  SetOutPath "$INSTDIR"
  File "${STAGE}\brolix.exe"
  File "${STAGE}\tivan.exe"
  File "${STAGE}\susdata.exe"
  File "${STAGE}\bridgesim.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\GUIDE.txt"
  File "${STAGE}\dorel.SAV"
  File "${STAGE}\tivan.sav"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; An operator's own settings and options stay as they are.
  CreateDirectory "$DataFolder"
  SetOverwrite off
  SetOutPath "$DataFolder"
  File "${STAGE}\dorel.SAV"
  File "${STAGE}\tivan.sav"
  SetOverwrite on

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\tevrak"
  ; The shortcuts start in the out path: the data folder.
  !insertmacro ProgramShortcut "brolix" "brolix.exe"
  !insertmacro ProgramShortcut "tivan" "tivan.exe"
  CreateShortcut "$SMPROGRAMS\tevrak\Data folder.lnk" "$DataFolder"
  CreateShortcut "$SMPROGRAMS\tevrak\Guide.lnk" "$INSTDIR\GUIDE.txt"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tevrak (brolix, tivan, susdata)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DataFolder" "$DataFolder"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The data folder is the lab's: it stays.
Section "Uninstall"
  SetShellVarContext all
  RMDir /r "$SMPROGRAMS\tevrak"
  Delete "$INSTDIR\brolix.exe"
  Delete "$INSTDIR\tivan.exe"
  Delete "$INSTDIR\susdata.exe"
  Delete "$INSTDIR\bridgesim.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\GUIDE.txt"
  Delete "$INSTDIR\dorel.SAV"
  Delete "$INSTDIR\tivan.sav"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
