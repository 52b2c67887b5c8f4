# shellcheck shell=bash
# Sets: window, x, y, width, height, left, right, top, bottom (through wait_for_framed_window).
# Shared by the tests that run the demo under a real window manager; sourced, not run. Needs
# `fail MESSAGE` and `probe` (the x11_probe program) from the caller. Defines:
# - `until_true COMMAND...`: polls the command up to 150 times, 0.1 s apart; the condition
#   decides, not the time.
# - `wait_for_framed_window LABEL [LOG]`: waits for the demo's window (titled like the
#   meter) to appear, be framed by the window manager and stand still, then sets `window`,
#   its client area `x y width height` and its frame `left right top bottom`. Failures start
#   with LABEL; when no window appears, the file LOG (the demo's output, say) ends the line.
until_true() {
  for _ in $(seq 150); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

wait_for_framed_window() {
  local label="$1" log="${2:-}" last=""
  window=""
  # The checks below are called through until_true.
  # shellcheck disable=SC2317
  find_window() {
    window="$(xdotool search --onlyvisible --name '^(fps|SPF): ' 2>/dev/null | head -1 || true)"
    [ -n "$window" ]
  }
  until_true find_window ||
    fail "${label}no window titled like the meter appeared${log:+: $(cat "$log" 2>/dev/null)}"
  # shellcheck disable=SC2317
  framed() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
  until_true framed || fail "${label}the window manager never framed the window"
  # Once framed, the window moves once more; wait until two readings apart agree.
  # shellcheck disable=SC2317
  settled() {
    local now
    # shellcheck disable=SC2154 # the caller's x11_probe
    now="$("$probe" geometry "$window")"
    [ "$now" = "$last" ] && return 0
    last="$now"
    sleep 0.2
    return 1
  }
  until_true settled || fail "${label}the window never settled"
  # shellcheck disable=SC2034 # the caller's results (Sets: above)
  read -r x y width height <<<"$last"
  # shellcheck disable=SC2034
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
}
