#!/bin/bash
# Runs a test program where host names never resolve: in network and mount namespaces of its
# own, the system's resolver asks DNS servers on the loopback that never answer, and gives up only
# after minutes (three servers, five tries of 30 s each), longer than any test may take. A lookup
# the program does not cut short itself makes the test run into its time limit.
# OSTREL_SILENT_RESOLVER=1 tells the program so; where namespaces are not permitted it runs
# without, and the program skips its cases.
#   silent_resolver.sh [--wine-template <template prefix>] <program> [arguments...]
# With a template the program runs under Wine in a prefix of its own (tests/shell/wine/
# wine_prefix.sh), so that its Wine server lives in these namespaces too and no other test's.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
template=
if [[ ${1:-} == --wine-template ]]; then
  template=$2
  shift 2
fi

if [[ -z ${OSTREL_IN_SILENT_RESOLVER:-} ]] && unshare --net --mount --propagation private true \
  2>/dev/null; then
  OSTREL_IN_SILENT_RESOLVER=1 exec unshare --net --mount --propagation private \
    "$0" ${template:+--wine-template "$template"} "$@"
fi

root=$(mktemp -d)
listener=
cleanup() {
  [[ -n $template ]] && WINEPREFIX=$root/prefix wineserver -k 2>/dev/null
  [[ -n $listener ]] && kill "$listener" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

if [[ -n ${OSTREL_IN_SILENT_RESOLVER:-} ]]; then
  printf 'nameserver 127.0.0.%s\n' 1 2 3 >"$root/resolv.conf"
  printf 'options timeout:30 attempts:5\n' >>"$root/resolv.conf"
  mount --bind "$root/resolv.conf" /etc/resolv.conf || exit 1
  # Brings the namespace's loopback up, then takes the resolver's questions and never answers
  # them; it ends with this script, even one killed at its time limit, and after ten minutes at
  # the latest.
  python3 -c '
import fcntl, os, socket, struct, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
flags = struct.unpack("16sh22x", fcntl.ioctl(s, SIOCGIFFLAGS, struct.pack("16sh22x", b"lo", 0)))[1]
fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sh22x", b"lo", flags | IFF_UP))
s.bind(("0.0.0.0", 53))
parent = os.getppid()
print("ready", flush=True)
for _ in range(600):
    if os.getppid() != parent:
        break
    time.sleep(1)' >"$root/listener" &
  listener=$!
  for _ in $(seq 100); do
    [[ -s $root/listener ]] && break
    sleep 0.05
  done
  [[ -s $root/listener ]] || { echo "silent_resolver.sh: the listener did not start" >&2; exit 1; }
  export OSTREL_SILENT_RESOLVER=1
else
  echo "silent_resolver.sh: no namespaces here; running without a silent resolver" >&2
fi

if [[ -z $template ]]; then
  "$@"
  exit
fi
"$here/../shell/wine/wine_prefix.sh" "$template" "$root/prefix" || exit 1
export WINEPREFIX=$root/prefix WINEDEBUG=-all
# Programs write their lines with CR LF; the tools reading them here expect LF.
wine "$@" 2> >(tr -d '\r' >&2) | tr -d '\r'
