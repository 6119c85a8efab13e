#!/bin/sh
# The display window in a virtual X server: its picture is read back from
# the server and matches the program's snapshot; XTest input reaches the
# program; one window serves a chain of programs, and a key held while the
# first program execs the second gives the second no phantom key.
# Skipped (exit 77) where Xvfb or xdotool is not installed.
set -eu
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: window smoke test skipped"; exit 77; }
done
work=$(mktemp -d)
xpid=
ppid_=
cleanup() {
  [ -n "$ppid_" ] && kill "$ppid_" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  for f in out.txt m/state/display.log m/state/window.log; do [ -f "$work/$f" ] && { echo "--- $f"; cat "$work/$f"; }; done
  exit 1
}
# Waits up to 10 s for a command to succeed.
await() {
  i=0
  until "$@"; do
    i=$((i + 1))
    [ "$i" -gt 100 ] && return 1
    sleep 0.1
  done
}
# A free display number: the first without a socket or a lock.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
mkdir "$work/fb"
Xvfb ":$n" -screen 0 1400x700x24 -fbdir "$work/fb" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
await test -e "/tmp/.X11-unix/X$n" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$n"

"$NK_BIN/nkmachine" create "$work/m" >/dev/null
# The script only marks the moment the test card is up; the rest of the
# input comes through the X server. The X libraries keep memory to the end
# of the process; leaks there are not ours.
echo "snapshot card" >"$work/script"
NK_DISPLAY=window NK_MACHINE="$work/m" NK_SCRIPT="$work/script" ASAN_OPTIONS=detect_leaks=0 \
  "$NK_BIN/nk_input_probe" poll draw until x exec count 3000 >"$work/out.txt" 2>&1 &
ppid_=$!
await test -s "$work/m/state/card.png" || fail "no snapshot"
await sh -c "xdotool search --name 'Norrik - PROBE' >/dev/null" || fail "no window"
wid=$(xdotool search --name 'Norrik - PROBE' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 1168 ] && [ "$HEIGHT" = 480 ] || fail "window of ${WIDTH}x$HEIGHT, not 640 + 16 + 512 by 480"

# The picture, with the host's pointer away from the window.
xdotool mousemove 1399 699
sleep 0.5
"$NK_BIN/nk_xwd_compare" "$work/fb/Xvfb_screen0" "$work/m/state/card.png" "$X" "$Y" || fail "window and snapshot differ"

# Input: the pointer into the VGA pane, a key held across the exec, a click
# in the second program.
xdotool mousemove $((X + 200)) $((Y + 150))
sleep 0.3
xdotool keydown x
sleep 1.5
xdotool click 1
sleep 0.3
xdotool keyup x
wait "$ppid_" || fail "the chain ended with $?"
ppid_=
out=$(cat "$work/out.txt")
[ "$(grep -c '^record 78 2D' "$work/out.txt")" = 1 ] || fail "phantom keys: $(grep '^record 78' "$work/out.txt" | wc -l) records of x"
echo "$out" | grep -q '^record 00 00 0400 200 150$' || fail "no press at 200,150"
echo "$out" | grep -q '^state 0000$' || fail "something still held"
log="$work/m/state/display.log"
[ "$(grep -c 'window opened 1168x480' "$log")" = 1 ] || fail "not one window"
grep -q 'window taken over' "$log" || fail "the exec'd program did not take the window"
grep -Eq 'window closed after [1-9][0-9]* frames' "$log" || fail "no closing line"
if grep -q 'closed by the user' "$log"; then fail "closed by the user?"; fi
xdotool search --name 'Norrik' >/dev/null 2>&1 && fail "the window is still there"
echo "window smoke test passed"
