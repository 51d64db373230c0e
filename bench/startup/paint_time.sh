#!/usr/bin/env bash
# Time from starting build/ostrel to the sign-in screen painted, under Xvfb with openbox.
# The window's area is captured until the page's text and logo show (many colours).
# Run from the repository root: dbus-run-session -- bench/startup/paint_time.sh [runs]
set -u
runs=${1:-3}
app=$(pwd)/build/ostrel
export DISPLAY=:79
Xvfb :79 -screen 0 1280x800x24 >/dev/null 2>&1 & xvfb=$!
sleep 1
openbox >/dev/null 2>&1 & wm=$!
sleep 1
for run in $(seq 1 "$runs"); do
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  start=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run \
    "$app" >/dev/null 2>&1 & pid=$!
  colours=0
  for _ in $(seq 1 500); do
    # openbox centres the 640 x 430 window on the 1280 x 800 screen.
    colours=$(import -window root -crop 640x430+320+180 png:- 2>/dev/null | identify -format '%k' - 2>/dev/null)
    [ -n "$colours" ] && [ "$colours" -gt 20 ] && break
    sleep 0.02
  done
  end=$(date +%s%N)
  echo "run $run: sign-in screen painted after $(( (end - start) / 1000000 )) ms ($colours colours)"
  kill "$pid"; wait "$pid" 2>/dev/null
  rm -rf "$home"
done
kill "$wm" "$xvfb" 2>/dev/null
wait 2>/dev/null
