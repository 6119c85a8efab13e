#!/bin/sh
# The window backend starts under a virtual X server and shows frames while
# the gallery draws. Skipped (exit 77) where Xvfb is not installed.
set -eu
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed: window smoke test skipped"; exit 77; }
work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A free display number: the first without a socket or a lock.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1400x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ]; do
  i=$((i + 1))
  [ "$i" -gt 100 ] && { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  sleep 0.1
done
"$NK_BIN/nkmachine" create "$work/m" >/dev/null
# The X libraries keep memory to the end of the process; leaks there are not ours.
DISPLAY=":$n" NK_DISPLAY=window NK_MACHINE="$work/m" ASAN_OPTIONS=detect_leaks=0 \
  "$NK_BIN/nkgallery" "$work/g.png"
grep "window opened 1296x480" "$work/m/state/display.log"
grep -E "window closed after [1-9][0-9]* frames" "$work/m/state/display.log"
test -s "$work/g.png"
echo "window smoke test passed"
