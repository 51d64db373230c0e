#!/bin/bash
# Makes a Wine prefix for one test at $2 from a template at $1, which is made first when missing
# (once per build; tests starting at the same time wait for it). The copy hard-links the large
# files nothing writes and copies the registry, which the Wine server rewrites.
set -euo pipefail
template=$1 prefix=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="

make_template() {
  [[ -f $template/.made ]] && return
  rm -rf "$template"
  WINEPREFIX=$template wine wineboot --init
  # Dark colours, as the taskbar has on Windows, so that the white tray mark shows. Wine's
  # notification area takes the menu's colour.
  local colour
  for colour in "Window=40 40 48" "WindowText=230 230 230" "Menu=40 40 48" "MenuText=230 230 230"; do
    WINEPREFIX=$template wine reg add 'HKCU\Control Panel\Colors' /v "${colour%%=*}" \
      /t REG_SZ /d "${colour#*=}" /f
  done
  WINEPREFIX=$template wineserver -w
  touch "$template/.made"
}
export -f make_template
export template
flock "$template.lock" bash -c make_template >/dev/null 2>&1

cp -al "$template" "$prefix" 2>/dev/null || { rm -rf "$prefix"; cp -a "$template" "$prefix"; }
for f in "$prefix"/*.reg "$prefix"/drive_c/windows/*.ini; do
  [[ -f $f ]] && cp --remove-destination "$template/${f#"$prefix"/}" "$f"
done
true
