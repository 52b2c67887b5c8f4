#!/usr/bin/env bash
# End to end on a private X server: the demo's window, its title, a click on its button that
# puts a scorch where the first press lands, a burst of 200 clicks 10 ms apart that must all
# become explosions, and a window manager's close request that ends the program with exit
# code 0. Then a second run whose window another client destroys (xdotool windowclose): the
# demo ends as on a close request, with exit code 0 and its report written.
# Usage: e2e_xvfb.sh EXPLOSIONS X11_PROBE
set -euo pipefail
demo="$1"
probe="$2"
# shellcheck source=../../support/x11/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11/x11_session.sh"

start_xvfb "$work/xvfb.log" -screen 0 1024x768x24 || fail "Xvfb did not start"

# Starts the demo with its report in REPORT and sets `demo_pid` and `window`, its window.
start_demo() {
  EXPLOSIONS_REPORT="$1" QT_QPA_PLATFORM=xcb "$demo" >"$work/demo.log" 2>&1 &
  demo_pid=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --name '^(fps|SPF): ' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window titled like the meter appeared"
}

start_demo "$work/report.txt"

read -r x y width height < <("$probe" geometry "$window")
{ [ "$width" = 600 ] && [ "$height" = 600 ]; } || fail "client area is ${width}x${height}, not 600x600"
# Without a window manager the frame is the client area: centred on 1024x768.
{ [ "$x" = 212 ] && [ "$y" = 84 ]; } || fail "window at ($x, $y), not centred at (212, 84)"
title="$(xdotool getwindowname "$window")"
[[ "$title" =~ ^(fps|SPF):\ [0-9]+\ -\ [0-9]+$ ]] || fail "title '$title'"

# The first press of a run lands at (106, 376); its 64x64 scorch darkens the ground there.
before="$("$probe" mean "$window" 118 388 40 40)"
xdotool mousemove --window "$window" 300 590 click 1
after="$before"
for _ in $(seq 50); do
  sleep 0.1
  after="$("$probe" mean "$window" 118 388 40 40)"
  awk -v b="$before" -v a="$after" 'BEGIN { exit !(a < b * 0.8) }' && break
done
awk -v b="$before" -v a="$after" 'BEGIN { exit !(a < b * 0.8) }' ||
  fail "no scorch after the click: mean $before before, $after after"

# A press is never lost: 200 more clicks, 10 ms apart, are 200 more explosions. The demo
# reports its count at the end; the close request comes after the clicks in the event stream.
xdotool click --repeat 200 --delay 10 1

"$probe" close "$window"
wait_for_demo_end 5 "after the close request"
[ "$status" = 0 ] || fail "exit code $status"
report="$(cat "$work/report.txt" 2>/dev/null || true)"
[ "$report" = "explosionCount: 201" ] || fail "201 clicks gave '$report'"

# The window destroyed by another client: the demo is asked to end, as by a close request,
# after the press that came before.
start_demo "$work/destroyed.txt"
xdotool mousemove --window "$window" 300 590 click 1
xdotool windowclose "$window"
wait_for_demo_end 5 "after its window was destroyed"
[ "$status" = 0 ] || fail "exit code $status after the window was destroyed"
report="$(cat "$work/destroyed.txt" 2>/dev/null || true)"
[ "$report" = "explosionCount: 1" ] || fail "a click, then the window destroyed, gave '$report'"
echo "PASS: 600x600 at ($x, $y), title '$title', scorch mean $before -> $after, 201 clicks" \
  "counted, exit 0; a destroyed window ends the demo with exit 0"
