; The setup program: installs Ostrel for the current user into %LOCALAPPDATA%\Programs\Ostrel,
; without administrator rights.
;
;   (no switch)  the usual pages
;   /P           passive: progress only, no questions, Ostrel starts again at the end (the updater's
;                mode)
;   /S           silent
;
; Made in two runs (installer/make-setup does both), so that the uninstaller has a version
; resource of its own; NSIS otherwise gives it the setup program's:
;
; makensis -DUNINSTALLER_ONLY -DUNINSTALLER_OUT=uninstall.exe <common> -DOUTFILE=<thrown away>
; makensis -DUNINSTALLER=uninstall.exe <common> -DPROGRAM=ostrel.exe -DCLOSER=ostrel-close.exe
;          -DOUTFILE=Ostrel_1.0.4_x64-setup.exe [-DLOADER=WebView2Loader.dll]
;
; <common>: -DVERSION=1.0.4 -DAPP_ID=studio.ostrel.main -DWEBSITE=https://... -DDOCS=https://...
;           -DICON=icon.ico -DSIDE=setup-side.bmp -DCLOSER=ostrel-close.exe
;           [-DSIGN_COMMAND=<command run on each file made, %1 being its path>]

!ifndef VERSION | APP_ID | WEBSITE | DOCS | CLOSER | ICON | SIDE | OUTFILE
  !error "VERSION, APP_ID, WEBSITE, DOCS, CLOSER, ICON, SIDE and OUTFILE must be defined"
!endif
!ifdef UNINSTALLER_ONLY
  !ifndef UNINSTALLER_OUT
    !error "UNINSTALLER_OUT names where the uninstaller goes"
  !endif
!else
  !ifndef UNINSTALLER | PROGRAM
    !error "UNINSTALLER and PROGRAM must be defined (-DNAME=value)"
  !endif
!endif
; The web view's folders are removed by this name: it must never be empty.
!if "${APP_ID}" == ""
  !error "APP_ID must not be empty"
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
; The maker as every version resource and the list of installed apps name it.
!define PUBLISHER "Ostrel"
!define EXE "ostrel.exe"
!define LOADER_DLL "WebView2Loader.dll"
!define UNINSTALLER_NAME "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Where the program registers itself to start on login; the value is named after the product.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The user's on/off switch for that value in Task Manager and Settings (first byte odd: off).
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; What the uninstaller leaves for a later install: whether start on login was on.
!define STATE_KEY "Software\${PRODUCT}"
!define STATE_START_ON_LOGIN "StartOnLogin"
; The web view's storage (the program's local application-data folder); earlier versions kept it
; in the roaming one.
!define WEB_VIEW_DATA "$LOCALAPPDATA\${APP_ID}"
!define OLD_WEB_VIEW_DATA "$APPDATA\${APP_ID}"
; The WebView2 Runtime's client key, per machine and per user, and Microsoft's download of its
; installer for end users.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_DOWNLOAD "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

!ifdef SIGN_COMMAND
  !ifdef UNINSTALLER_ONLY
    !uninstfinalize '${SIGN_COMMAND}'
  !else
    !finalize '${SIGN_COMMAND}'
  !endif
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
!ifdef UNINSTALLER_ONLY
  VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Uninstall"
!else
  VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
!endif
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

Var WasRunning
; How long a running Ostrel is given to quit: briefly while someone watches, longer otherwise.
Var CloseSeconds
!ifndef UNINSTALLER_ONLY
  Var Passive
  Var UpgradeNote
  Var RuntimeMissing
  Var FinishText
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE}"

!ifndef UNINSTALLER_ONLY
  ; Cancelling asks first.
  !define MUI_ABORTWARNING

  ; Per user: no administrator, nobody else affected, nothing to reboot.
  !define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION} for you. It needs no \
administrator rights and changes nothing for other people who use this computer.$\r$\n$\r$\n\
$UpgradeNote$_CLICK"
  !define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
  !insertmacro MUI_PAGE_WELCOME
  !define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
  !insertmacro MUI_PAGE_DIRECTORY
  !insertmacro MUI_PAGE_INSTFILES
  !define MUI_PAGE_CUSTOMFUNCTION_PRE FinishPre
  !define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
  !define MUI_FINISHPAGE_TEXT "$FinishText"
  !define MUI_FINISHPAGE_TEXT_LARGE
  !define MUI_FINISHPAGE_LINK "Download the WebView2 Runtime from Microsoft"
  !define MUI_FINISHPAGE_LINK_LOCATION "${RUNTIME_DOWNLOAD}"
  !define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
  !insertmacro MUI_PAGE_FINISH
!else
  !insertmacro MUI_UNPAGE_CONFIRM
  !insertmacro MUI_UNPAGE_INSTFILES
!endif

!insertmacro MUI_LANGUAGE "English"

; Ends the install or uninstall with `text`: in the log and the status line, in a message box with
; the usual pages (not in passive mode), as exit code 2 from a silent run.
!macro FAIL text
  DetailPrint "${text}"
  ${IfNot} ${Silent}
  !ifndef UNINSTALLER_ONLY
    ${AndIf} $Passive != 1
  !endif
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
  !if "${un}" == ""
    !define /redef ASK_CAPTION "${PRODUCT} Setup"
  !else
    !define /redef ASK_CAPTION "${PRODUCT} Uninstall"
  !endif
  Function ${un}AskToClose
    !insertmacro PUT_CLOSER
    nsExec::Exec '"$PLUGINSDIR\ostrel-close.exe" --check'
    Pop $0
    ; 3: it runs.
    ${If} $0 != 3
      Return
    ${EndIf}
    ; MessageBox knows no MB_SYSTEMMODAL, which gives the box the top-most style where MB_TOPMOST
    ; alone is ignored (Wine): MB_OKCANCEL|MB_ICONINFORMATION|MB_SYSTEMMODAL|MB_SETFOREGROUND|
    ; MB_TOPMOST. IDOK is 1.
    System::Call 'user32::MessageBoxW(p $HWNDPARENT, w "${PRODUCT} is running. It must be closed before ${what}.$\r$\n$\r$\nChoose OK to close ${PRODUCT}, or Cancel to leave it running.", w "${ASK_CAPTION}", i 0x51041) i .r0'
    ${If} $0 == 1
      Goto close
    ${EndIf}
    Quit
    close:
    nsExec::Exec '"$PLUGINSDIR\ostrel-close.exe" --seconds $CloseSeconds'
    Pop $0
    ${If} $0 == 0
    ${OrIf} $0 == 10
      Return
    ${EndIf}
    ; Its request was withdrawn when the helper gave up: Cancel leaves it running for good.
    ; MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_SYSTEMMODAL|MB_SETFOREGROUND|MB_TOPMOST; IDRETRY is 4.
    System::Call 'user32::MessageBoxW(p $HWNDPARENT, w "${PRODUCT} did not close.$\r$\n$\r$\nQuit ${PRODUCT} from its icon in the notification area, then choose Retry. Cancel leaves it running.", w "${ASK_CAPTION}", i 0x51035) i .r0'
    ${If} $0 == 4
      Goto close
    ${EndIf}
    Quit
  FunctionEnd
!macroend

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

!macro FORGET_LEFTOVERS name
  Delete "$INSTDIR\${name}.new"
  Delete "$INSTDIR\${name}.old"
!macroend

!ifndef UNINSTALLER_ONLY

!insertmacro ASK_TO_CLOSE "" "setup can go on"
!insertmacro CLOSE_RUNNING ""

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
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    StrCpy $UpgradeNote "${PRODUCT} $0, which is installed now, will be replaced.$\r$\n$\r$\n"
  ${EndIf}
  Call CheckRuntime
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; The runtime counts as installed when its client key, for the machine (either registry view) or
; for this user, has a version other than none or 0.0.0.0.
!macro RUNTIME_AT root key
  ${If} $RuntimeMissing == 1
    ClearErrors
    ReadRegStr $0 ${root} "${key}" "pv"
    ${If} $0 != ""
    ${AndIf} $0 != "0.0.0.0"
      StrCpy $RuntimeMissing 0
    ${EndIf}
  ${EndIf}
!macroend

Function CheckRuntime
  StrCpy $RuntimeMissing 1
  !insertmacro RUNTIME_AT HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}"
  !insertmacro RUNTIME_AT HKLM "SOFTWARE\${RUNTIME_CLIENT}"
  !insertmacro RUNTIME_AT HKCU "Software\${RUNTIME_CLIENT}"
FunctionEnd

Function FinishPre
  ${If} $Passive == 1
    Abort
  ${EndIf}
  ${If} $RuntimeMissing == 1
    StrCpy $FinishText "${PRODUCT} has been installed. To show its window it needs the \
Microsoft Edge WebView2 Runtime, which this computer does not have yet: download it from \
Microsoft with the link below and run it. The tray menu and the tools work meanwhile."
  ${Else}
    StrCpy $FinishText "${PRODUCT} has been installed on your computer.$\r$\n$\r$\n$_CLICK"
  ${EndIf}
FunctionEnd

Function FinishShow
  ${If} $RuntimeMissing != 1
    ShowWindow $mui.FinishPage.Link ${SW_HIDE}
  ${EndIf}
FunctionEnd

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

  ClearErrors
  File "/oname=${UNINSTALLER_NAME}" "${UNINSTALLER}"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}"
  ; The size shown in the list of installed apps: everything in the folder, the uninstaller too.
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  ${GetTime} "" "L" $4 $5 $6 $7 $8 $9 $R0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallDate" "$6$5$4"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${DOCS}/"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}/"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLUpdateInfo" "${WEBSITE}/"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_NAME}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_NAME}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
  ${If} ${Errors}
    !insertmacro FAIL "${PRODUCT} ${VERSION} was copied to $INSTDIR, but its shortcut or uninstaller could not be registered."
  ${EndIf}

  ; Installed again after an uninstall that found start on login on: on again, as at a first
  ; start. Off, or never recorded, it stays as the user left it.
  ReadRegDWORD $0 HKCU "${STATE_KEY}" "${STATE_START_ON_LOGIN}"
  ${If} $0 == 1
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}" --autostart'
  ${EndIf}
  DeleteRegValue HKCU "${STATE_KEY}" "${STATE_START_ON_LOGIN}"
  DeleteRegKey /ifempty HKCU "${STATE_KEY}"

  ${If} $RuntimeMissing == 1
    DetailPrint "The Microsoft Edge WebView2 Runtime is missing: ${PRODUCT} needs it to show its window (${RUNTIME_DOWNLOAD})."
  ${EndIf}

  ${If} $Passive == 1
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

!else

!insertmacro ASK_TO_CLOSE "un." "it can be uninstalled"
!insertmacro CLOSE_RUNNING "un."

Function un.onInit
  StrCpy $CloseSeconds 30
  ${IfNot} ${Silent}
    StrCpy $CloseSeconds 8
    Call un.AskToClose
  ${EndIf}
FunctionEnd

; The uninstaller is made here, at compile time, and kept for the setup program.
!uninstfinalize 'cp "%1" "${UNINSTALLER_OUT}"'

Section "Install"
  WriteUninstaller "$EXEDIR\${UNINSTALLER_NAME}"
SectionEnd

; $0 becomes 1 when start on login is on: the program's Run value is there and the user has not
; switched it off in Task Manager or Settings.
Function un.StartOnLoginIsOn
  StrCpy $0 0
  ClearErrors
  ReadRegStr $1 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} ${Errors}
    Return
  ${EndIf}
  StrCpy $0 1
  System::Alloc 64
  Pop $1
  ; RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_BINARY, NULL, buffer, &size); the
  ; key's handle is sign-extended, as Windows' headers make it.
  System::Call 'advapi32::RegGetValueW(p -2147483647, w "${APPROVED_KEY}", w "${PRODUCT}", \
i 0x8, p 0, p r1, *i 64) i .r2'
  ${If} $2 == 0
    System::Call '*$1(&i1 .r3)'
    IntOp $3 $3 & 1
    ${If} $3 == 1
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
  System::Free $1
FunctionEnd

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
  Delete "$INSTDIR\${UNINSTALLER_NAME}"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; Start on login goes with the program; whether it was on is kept for a later install.
  Call un.StartOnLoginIsOn
  ${If} $0 == 1
    WriteRegDWORD HKCU "${STATE_KEY}" "${STATE_START_ON_LOGIN}" 1
  ${EndIf}
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"

  ; The web view's storage and caches; the user's own data in $APPDATA\${PRODUCT} stays.
  RMDir /r "${WEB_VIEW_DATA}"
  RMDir /r "${OLD_WEB_VIEW_DATA}"
  ; Last, so that the folder's end says the uninstall has ended.
  RMDir "$INSTDIR"
SectionEnd

!endif
