#!/bin/bash
# Runs a Windows test program under Wine on a desktop of its own: an X server that picks a free
# display number itself, and a Wine prefix of its own (copied from the template given first), so
# that Wine's desktop process and notification area belong to that display. Tests started at the
# same time never share either.
#   with_desktop.sh <template prefix> <program.exe> [arguments...]
set -uo pipefail
template=$1
shift
root=$(mktemp -d)
cleanup() {
  WINEPREFIX=$root/prefix wineserver -k 2>/dev/null
  [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

"$(dirname "$0")/../wine/wine_prefix.sh" "$template" "$root/prefix" || exit 1
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 200); do
  [[ -s $root/display ]] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=:$(head -n1 "$root/display") WINEPREFIX=$root/prefix WINEDEBUG=-all
# Programs write their lines with CR LF; the tools reading them here expect LF.
wine "$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
