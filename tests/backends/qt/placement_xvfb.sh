#!/usr/bin/env bash
# The demo's window under a real window manager on screens of several sizes and scales: the
# framed window lies wholly on the screen (its title bar and its button are visible), centred
# where it fits, at the desktop's scale where that fits and otherwise at the largest whole
# scale that does.
# Usage: placement_xvfb.sh EXPLOSIONS X11_PROBE WINDOW_MANAGER
set -euo pipefail
demo="$1"
# shellcheck disable=SC2034 # read by framed_window.sh's wait_for_framed_window
probe="$2"
manager="$3"
work="$(mktemp -d)"
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# shellcheck source=../../support/x11/framed_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11/framed_window.sh"
# shellcheck source=../../support/x11/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11/xvfb.sh"

# screen (W x H), desktop dpi, expected client side in pixels, whether the framed window fits
cases=(
  "1024x768 96 600 fits"     # the usual case: centred with its frame
  "1024x640 96 600 fits"     # just room for the frame
  "1024x600 96 600 tall"     # no room for the title bar and 600 rows: the title bar stays
  "1280x1024 192 600 fits"   # twice the pixels do not fit: scale 1
  "2560x1600 192 1200 fits"  # they do here: the desktop's scale
  "1920x1200 144 900 fits"   # a scale between whole numbers is kept where it fits
  "3840x1800 288 1200 fits"  # three times is too tall: the largest whole scale that fits, 2
)

for row in "${cases[@]}"; do
  read -r screen dpi side fit <<<"$row"
  echo "== $screen at $dpi dpi"
  start_xvfb "$work/xvfb.log" -screen 0 "${screen}x24" -dpi "$dpi" || fail "no X server"
  pids+=("$xvfb_pid")
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  "$manager" >"$work/wm.log" 2>&1 &
  pids+=($!)
  # The manager is up once it has claimed the screen.
  until_true sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "the window manager did not start"
  QT_QPA_PLATFORM=xcb "$demo" >"$work/demo.log" 2>&1 &
  pids+=($!)
  wait_for_framed_window "$screen: "
  read -r sw sh <<<"${screen/x/ }"
  outer_x=$((x - left))
  outer_y=$((y - top))
  outer_w=$((width + left + right))
  outer_h=$((height + top + bottom))
  echo "client ${width}x${height} at ($x, $y), frame $left $right $top $bottom"
  { [ "$width" = "$side" ] && [ "$height" = "$side" ]; } ||
    fail "$screen at $dpi dpi: client ${width}x${height}, not ${side}x${side}"
  { [ "$outer_x" -ge 0 ] && [ "$outer_y" -ge 0 ] && [ $((outer_x + outer_w)) -le "$sw" ]; } ||
    fail "$screen: frame at ($outer_x, $outer_y) size ${outer_w}x${outer_h} leaves the screen"
  if [ "$fit" = fits ]; then
    [ $((outer_y + outer_h)) -le "$sh" ] || fail "$screen: the bottom edge is off the screen"
    # Centred: the free space either side differs by at most one pixel.
    dx=$((outer_x - (sw - outer_x - outer_w)))
    dy=$((outer_y - (sh - outer_y - outer_h)))
    { [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]; } ||
      fail "$screen: frame at ($outer_x, $outer_y) is not centred (off by $dx, $dy)"
  else
    [ "$outer_y" = 0 ] || fail "$screen: a window taller than the screen starts at $outer_y, not 0"
  fi
  stop_all
done
echo "PASS: every framed window on screen, centred where it fits"
