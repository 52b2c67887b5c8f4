#!/usr/bin/env bash
# End to end of the Windows demo under Wine, on a private X server with a window manager: the
# client area is 600 x 600 and its frame centred, the title is the meter's, Space at once
# presses the button (it has the focus from the start) and puts the first press's scorch
# where it lands, a click on the native button adds a second explosion, a second instance
# runs beside the first, and the window manager's close request ends the program with exit
# code 0 within a second. With SHOTS=FOLDER it keeps screenshots there (ImageMagick's import,
# when present).
# Usage: e2e_wine.sh EXPLOSIONS_EXE X11_PROBE
# Wine's prefix comes from WINEPREFIX (made on first use); a running wineserver is reused.
set -euo pipefail
demo="$1"
probe="$2"
# shellcheck source=../../support/x11/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11/x11_session.sh"
# shellcheck source=../../support/x11/framed_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11/framed_window.sh"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wm_pid=""
stop_wm() { if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi; }
trap 'stop_wm; cleanup' EXIT
shot() {
  if [ -n "${SHOTS:-}" ] && command -v import >/dev/null; then
    import -window root "$SHOTS/$1.png" || true
  fi
}

# This machine's font cache may predate its fonts, and Wine then draws the title and the
# button label as symbols; a configuration with a cache of its own (Debian's fonts and Wine's)
# gives the screenshots the texts a user sees. A caller's own FONTCONFIG_FILE is kept.
if [ -z "${FONTCONFIG_FILE:-}" ]; then
  cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/share/wine/fonts</dir>
  <cachedir>$work/font-cache</cachedir>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$work/fonts.conf"
fi

start_xvfb "$work/xvfb.log" -screen 0 1024x768x24 || fail "no X server"
openbox >"$work/wm.log" 2>&1 &
wm_pid=$!
until_true sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "the window manager did not start"

# The report's path is a Windows one: Wine shows the Unix root as drive Z:.
EXPLOSIONS_REPORT="Z:$work/report.txt" wine "$demo" >"$work/demo.log" 2>&1 &
demo_pid=$!
wait_for_framed_window "" "$work/demo.log"
{ [ "$width" = 600 ] && [ "$height" = 600 ]; } || fail "client area is ${width}x${height}, not 600x600"
outer_x=$((x - left))
outer_y=$((y - top))
dx=$((outer_x - (1024 - outer_x - width - left - right)))
dy=$((outer_y - (768 - outer_y - height - top - bottom)))
{ [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]; } ||
  fail "frame at ($outer_x, $outer_y) is not centred (off by $dx, $dy); frame $left $right $top $bottom"
title="$(xdotool getwindowname "$window")"
[[ "$title" =~ ^(fps|SPF):\ [0-9]+\ -\ [0-9]+$ ]] || fail "title '$title'"
shot start

# The first press of a run lands at (106, 376); its 64x64 scorch darkens the ground there.
# Space, with nothing clicked before: the button has the keyboard focus from the start.
darker() { awk -v b="$1" -v a="$2" 'BEGIN { exit !(a < b * 0.8) }'; }
before="$("$probe" mean "$window" 118 388 40 40)"
xdotool key space
after="$before"
scorched() {
  after="$("$probe" mean "$window" 118 388 40 40)"
  darker "$before" "$after"
}
until_true scorched || fail "no scorch after Space: mean $before before, $after after"
shot first-press
# The second press's place follows from the count as well: the demo reports both at the end.
xdotool mousemove --window "$window" 300 590 click 1
sleep 1
shot second-press
title="$(xdotool getwindowname "$window")"

# A second instance runs beside the first, with a window of its own, and ends on its own
# close request.
wine "$demo" >"$work/second.log" 2>&1 &
second_pid=$!
second=""
find_second() {
  second="$(xdotool search --onlyvisible --name '^(fps|SPF): ' 2>/dev/null | grep -v "^$window\$" |
    head -1 || true)"
  [ -n "$second" ]
}
until_true find_second || fail "no second window appeared: $(cat "$work/second.log")"
shot second-instance
"$probe" close "$second"
second_status=0
for _ in $(seq 50); do
  kill -0 "$second_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$second_pid" || second_status=$?
[ "$second_status" = 0 ] || fail "the second instance ended with $second_status"
kill -0 "$demo_pid" 2>/dev/null || fail "the first instance ended with the second"

"$probe" close "$window"
closed_at="$(date +%s%N)"
wait_for_demo_end 1 "a second after the close request"
elapsed_ms=$((($(date +%s%N) - closed_at) / 1000000))
[ "$status" = 0 ] || fail "exit code $status: $(cat "$work/demo.log")"
report="$(cat "$work/report.txt" 2>/dev/null || true)"
[ "$report" = "explosionCount: 2" ] || fail "Space and a click gave '$report'"
echo "PASS: 600x600 at ($x, $y), frame $left $right $top $bottom centred, title '$title'," \
  "scorch mean $before -> $after after Space, Space and a click counted, a second instance," \
  "exit 0 ${elapsed_ms} ms after the close request"
