#!/bin/sh
# The display window's life, on SDL's display-less video driver (no X
# needed): a program with a window on a virtual-clock machine runs on the
# realtime clock and waits for its user past the watchdog's budget; a
# SIGTERM ends it with the signal, not as a user's closing; one window
# process serves a chain of programs and ends with it.
set -eu
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  for f in out.txt m/state/display.log m/state/faults.log m/state/window.log; do
    [ -f "$work/$f" ] && { echo "--- $f"; cat "$work/$f"; }
  done
  exit 1
}
export SDL_VIDEODRIVER=dummy NK_DISPLAY=window ASAN_OPTIONS=detect_leaks=0
unset NK_SCRIPT DISPLAY WAYLAND_DISPLAY
"$NK_BIN/nkmachine" create "$work/m" >/dev/null
log="$work/m/state/display.log"

# Waiting for the user: 3 s of watchdog, 5 s of wall time, then a SIGTERM.
NK_MACHINE="$work/m" NK_WATCHDOG=3 "$NK_BIN/nk_input_probe" poll draw >"$work/out.txt" 2>&1 &
pid=$!
sleep 5
kill -0 "$pid" 2>/dev/null || fail "the program waiting in the window did not wait"
windows=$(pgrep -x nkwindow -P "$pid" | wc -l)
[ "$windows" = 1 ] || fail "$windows window processes"
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 143 ] || fail "a SIGTERM ended the program with $rc"
i=0
while ! grep -q 'window closed after' "$log"; do
  i=$((i + 1))
  [ "$i" -gt 50 ] && fail "the window process did not end with its program"
  sleep 0.1
done
if grep -q 'closed by the user' "$log"; then fail "a signal taken for the user's closing"; fi
grep -q 'window opened 1168x480' "$log" || fail "no window"
if grep -q watchdog "$work/m/state/faults.log" 2>/dev/null; then fail "the watchdog stopped a program waiting for its user"; fi

# A chain: the second program takes the first one's window over.
: >"$log"
printf 'wait 2 ticks\nkey x\n' >"$work/script"
NK_MACHINE="$work/m" NK_SCRIPT="$work/script" "$NK_BIN/nk_input_probe" poll until x exec count 500 >"$work/out.txt" 2>&1 ||
  fail "the chain ended with $?"
[ "$(grep -c 'window opened' "$log")" = 1 ] || fail "the window was opened again"
grep -q 'PROBE window taken over' "$log" || fail "the window was not taken over"
# The window process writes its closing line once its program has ended.
i=0
while ! grep -q 'window closed after' "$log"; do
  i=$((i + 1))
  [ "$i" -gt 50 ] && fail "the window process did not end with its chain"
  sleep 0.1
done
[ "$(grep -c 'window closed after' "$log")" = 1 ] || fail "not one closing"
echo "window life test passed"
