#!/usr/bin/env bash
# scripts/stand-in started again while its app runs reaches that app and starts no second server,
# also without XDG_RUNTIME_DIR (as on a bare virtual X server).
#
#   stand_in_again.sh <build folder for the stand-in>
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
unset XDG_RUNTIME_DIR WAYLAND_DISPLAY
export NO_AT_BRIDGE=1
export OSTREL_STAND_IN_BUILD="$build"
export OSTREL_STAND_IN_PORT=$(python3 -c \
  'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rm -rf "$build/home"
mkdir -p "$build"
# Where the script keeps the app's data, for the app's helper asked here.
export XDG_DATA_HOME="$build/home/data"

# A display of its own, numbered away from the low numbers other sessions on this machine take
# (their servers may share this network namespace, and with it the abstract socket names).
xvfb=
first=
cleanup() {
  if [[ -n $first ]]; then
    "$build/ostrel-close" --seconds 10 >/dev/null 2>&1 || true
    kill "$first" 2>/dev/null || true
  fi
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for ((n = 200 + RANDOM % 500, tries = 0; tries < 20; n++, tries++)); do
  [[ -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset 2>"$build/xvfb.err" &
  xvfb=$!
  until [[ -S /tmp/.X11-unix/X$n ]] || ! kill -0 "$xvfb" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$xvfb" 2>/dev/null; then break; fi
  xvfb=
done
[[ -n $xvfb ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$n"

"$repo/scripts/stand-in" >"$build/first.log" 2>&1 &
first=$!
# The stand-in build's helper looks where its app listens (3: it runs).
app_runs() {
  local rc=0
  [[ -x $build/ostrel-close ]] || return 1
  "$build/ostrel-close" --check || rc=$?
  ((rc == 3))
}
# Until the first app listens (its build comes first).
until app_runs; do
  if ! kill -0 "$first" 2>/dev/null; then
    cat "$build/first.log" >&2
    echo "FAIL: the first scripts/stand-in ended before its app ran" >&2
    exit 1
  fi
  sleep 0.2
done
server_log=$(cat "$build/home/stand-in.log")

status=0
second=$("$repo/scripts/stand-in" 2>&1) || status=$?
failed=0
if ((status != 0)) || [[ $second != *"The stand-in app already runs"* ]]; then
  printf '%s\n' "$second" >&2
  echo "FAIL: the second start did not hand over to the running app (exit $status)" >&2
  failed=1
fi
if [[ $(cat "$build/home/stand-in.log") != "$server_log" ]]; then
  cat "$build/home/stand-in.log" >&2
  echo "FAIL: the second start started a server of its own" >&2
  failed=1
fi
if ! kill -0 "$first" 2>/dev/null; then
  cat "$build/first.log" >&2
  echo "FAIL: the first app ended" >&2
  failed=1
fi

# The first app quits through its channel, and its script stops the server.
"$build/ostrel-close" --seconds 30 >/dev/null || true
wait "$first" || true
first=
exit "$failed"
