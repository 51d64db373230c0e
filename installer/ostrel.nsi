; The setup program: installs Ostrel for the current user into %LOCALAPPDATA%\Programs\Ostrel,
; without administrator rights.
;
;   (no switch)  the usual pages
;   /P           passive: progress only, no questions, Ostrel starts again at the end (the updater's
;                mode)
;   /S           silent
;
; makensis -DVERSION=1.0.4 -DPROGRAM=ostrel.exe -DCLOSER=ostrel-close.exe -DICON=icon.ico
;          -DSIDE=setup-side.bmp -DOUTFILE=Ostrel_1.0.4_x64-setup.exe [-DLOADER=WebView2Loader.dll]
;          [-DSIGN_COMMAND=<command run on each file made, %1 being its path>] ostrel.nsi

!ifndef VERSION | PROGRAM | CLOSER | ICON | SIDE | OUTFILE
  !error "VERSION, PROGRAM, CLOSER, ICON, SIDE and OUTFILE must be defined (-DNAME=value)"
!endif

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Ostrel"
!define PUBLISHER "Ostrel"
!define EXE "ostrel.exe"
!define LOADER_DLL "WebView2Loader.dll"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Where the program registers itself to start on login; the value is named after the product.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

!ifdef SIGN_COMMAND
  !finalize '${SIGN_COMMAND}'
  !uninstfinalize '${SIGN_COMMAND}'
!endif

Name "${PRODUCT}"
Caption "${PRODUCT} Setup"
UninstallCaption "${PRODUCT} Uninstall"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

Var Passive
Var WasRunning
; How long a running Ostrel is given to quit: briefly while someone watches, longer otherwise.
Var CloseSeconds

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE}"

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/P" $1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
  StrCpy $CloseSeconds 30
  ${IfNot} ${Silent}
  ${AndIf} $Passive != 1
    StrCpy $CloseSeconds 8
    Call AskToClose
  ${EndIf}
FunctionEnd

Function un.onInit
  StrCpy $CloseSeconds 30
  ${IfNot} ${Silent}
    StrCpy $CloseSeconds 8
    Call un.AskToClose
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; Ends the install or uninstall with `text`: in the log and the status line, in a message box with
; the usual pages, as exit code 2 from a silent run.
!macro FAIL text
  DetailPrint "${text}"
  ${IfNot} ${Silent}
  ${AndIf} $Passive != 1
    MessageBox MB_ICONSTOP|MB_OK "${text}"
  ${EndIf}
  Abort "${text}"
!macroend

; The helper that asks a running Ostrel to quit through its own channel (see close_running.cpp).
!macro PUT_CLOSER
  InitPluginsDir
  File "/oname=$PLUGINSDIR\ostrel-close.exe" "${CLOSER}"
!macroend

; With the usual pages, before anything else: a running Ostrel is named and closed only when the
; user agrees; one that does not close is named again (Retry), or setup ends (Cancel). Its window
; stays above others, so it would cover the pages otherwise, and the questions go above it.
!macro ASK_TO_CLOSE un what
  Function ${un}AskToClose
    !insertmacro PUT_CLOSER
    nsExec::Exec '"$PLUGINSDIR\ostrel-close.exe" --check'
    Pop $0
    ; 3: it runs.
    ${If} $0 != 3
      Return
    ${EndIf}
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION|MB_TOPMOST|MB_SETFOREGROUND "${PRODUCT} is running. It must be closed before ${what}.$\r$\n$\r$\nChoose OK to close ${PRODUCT}, or Cancel to leave it running." IDOK close
    Quit
    close:
    nsExec::Exec '"$PLUGINSDIR\ostrel-close.exe" --seconds $CloseSeconds'
    Pop $0
    ${If} $0 == 0
    ${OrIf} $0 == 10
      Return
    ${EndIf}
    ; Its request was withdrawn when the helper gave up: Cancel leaves it running for good.
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_TOPMOST|MB_SETFOREGROUND "${PRODUCT} did not close.$\r$\n$\r$\nQuit ${PRODUCT} from its icon in the notification area, then choose Retry. Cancel leaves it running." IDRETRY close
    Quit
  FunctionEnd
!macroend
!insertmacro ASK_TO_CLOSE "" "setup can go on"
!insertmacro ASK_TO_CLOSE "un." "it can be uninstalled"

; A running Ostrel holds its files: ask it to quit and wait until it has. With the usual pages it
; was asked about already; one started since is closed as in the silent modes.
!macro CLOSE_RUNNING un
  Function ${un}CloseRunning
    !insertmacro PUT_CLOSER
    DetailPrint "Closing ${PRODUCT} if it is running..."
    nsExec::ExecToLog '"$PLUGINSDIR\ostrel-close.exe" --seconds $CloseSeconds'
    Pop $0
    ; 0: it was not running, 10: it was and has ended.
    ${If} $0 == 10
      StrCpy $WasRunning 1
    ${ElseIf} $0 != 0
      !insertmacro FAIL "${PRODUCT} did not close. Nothing was changed."
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

; After a failure past the closing step, a passive update brings back the old program it closed.
!macro FAIL_AND_RESTORE text
  ${If} $Passive == 1
  ${AndIf} $WasRunning == 1
  ${AndIf} ${FileExists} "$INSTDIR\${EXE}"
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
  !insertmacro FAIL "${text}"
!macroend

; Puts NAME.new in place of NAME; the file there before is kept as NAME.old. $0 becomes "ok", or
; "failed" when NAME is left as it was. (Testing the error flag clears it, hence $0.)
!macro SWAP_IN name
  StrCpy $0 "ok"
  ${If} ${FileExists} "$INSTDIR\${name}"
    ClearErrors
    Rename "$INSTDIR\${name}" "$INSTDIR\${name}.old"
    ${If} ${Errors}
      StrCpy $0 "failed"
    ${EndIf}
  ${EndIf}
  ${If} $0 == "ok"
    ClearErrors
    Rename "$INSTDIR\${name}.new" "$INSTDIR\${name}"
    ${If} ${Errors}
      StrCpy $0 "failed"
      ${If} ${FileExists} "$INSTDIR\${name}.old"
        Rename "$INSTDIR\${name}.old" "$INSTDIR\${name}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; Undoes a SWAP_IN that succeeded.
!macro SWAP_BACK name
  Delete "$INSTDIR\${name}"
  ${If} ${FileExists} "$INSTDIR\${name}.old"
    Rename "$INSTDIR\${name}.old" "$INSTDIR\${name}"
  ${EndIf}
!macroend

!macro FORGET_LEFTOVERS name
  Delete "$INSTDIR\${name}.new"
  Delete "$INSTDIR\${name}.old"
!macroend

Section "Install"
  SetShellVarContext current
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
    !insertmacro FAIL "The folder $INSTDIR could not be created. Nothing was installed."
  ${EndIf}
  SetOutPath "$INSTDIR"
  Call CloseRunning

  ; Every new file is written beside the old one first, so a failed copy changes nothing.
  !insertmacro FORGET_LEFTOVERS "${EXE}"
  !insertmacro FORGET_LEFTOVERS "${LOADER_DLL}"
  ${If} ${FileExists} "$INSTDIR\${EXE}.old"
  ${OrIf} ${FileExists} "$INSTDIR\${LOADER_DLL}.old"
    !insertmacro FAIL_AND_RESTORE "A file of an earlier update in $INSTDIR is still in use. Nothing was changed: restart Windows and try again."
  ${EndIf}
  DetailPrint "Copying ${PRODUCT} ${VERSION} to $INSTDIR..."
  SetOverwrite try
  ClearErrors
  File "/oname=${EXE}.new" "${PROGRAM}"
  !ifdef LOADER
    File "/oname=${LOADER_DLL}.new" "${LOADER}"
  !endif
  ${If} ${Errors}
    !insertmacro FORGET_LEFTOVERS "${EXE}"
    !insertmacro FORGET_LEFTOVERS "${LOADER_DLL}"
    !insertmacro FAIL_AND_RESTORE "${PRODUCT} ${VERSION} could not be copied to $INSTDIR. The installed program was left as it was."
  ${EndIf}

  ; The program goes last: until it is in place, everything can be put back.
  !ifdef LOADER
    !insertmacro SWAP_IN "${LOADER_DLL}"
    ${If} $0 != "ok"
      !insertmacro FORGET_LEFTOVERS "${EXE}"
      !insertmacro FAIL_AND_RESTORE "${LOADER_DLL} in $INSTDIR could not be replaced. The installed program was left as it was."
    ${EndIf}
  !endif
  !insertmacro SWAP_IN "${EXE}"
  ${If} $0 != "ok"
    !ifdef LOADER
      !insertmacro SWAP_BACK "${LOADER_DLL}"
    !endif
    !insertmacro FORGET_LEFTOVERS "${EXE}"
    !insertmacro FAIL_AND_RESTORE "${EXE} in $INSTDIR could not be replaced. The installed program was left as it was."
  ${EndIf}
  ; The old files are no longer needed; one still held open goes with the next install.
  Delete "$INSTDIR\${EXE}.old"
  Delete "$INSTDIR\${LOADER_DLL}.old"

  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  ClearErrors
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
  ${If} ${Errors}
    !insertmacro FAIL "${PRODUCT} ${VERSION} was copied to $INSTDIR, but its shortcut or uninstaller could not be registered."
  ${EndIf}

  ${If} $Passive == 1
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseRunning
  ClearErrors
  Delete "$INSTDIR\${EXE}"
  ${If} ${Errors}
    !insertmacro FAIL "$INSTDIR\${EXE} could not be removed. Nothing was changed: quit ${PRODUCT} and try again."
  ${EndIf}
  Delete "$INSTDIR\${LOADER_DLL}"
  !insertmacro FORGET_LEFTOVERS "${EXE}"
  !insertmacro FORGET_LEFTOVERS "${LOADER_DLL}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
SectionEnd
