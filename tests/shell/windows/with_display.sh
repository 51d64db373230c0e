#!/bin/bash
# Runs a command with an X server of its own. The server picks a free display number itself, so
# tests started at the same time never race for one.
set -uo pipefail
report=$(mktemp)
trap 'rm -f "$report"; [[ -n ${server:-} ]] && kill "$server" 2>/dev/null' EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$report" >/dev/null 2>&1 &
server=$!
for _ in $(seq 200); do
  [[ -s $report ]] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=:$(head -n1 "$report") "$@"
