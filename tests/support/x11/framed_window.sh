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
  find_window() {
    window="$(xdotool search --onlyvisible --name '^(fps|SPF): ' 2>/dev/null | head -1 || true)"
    [ -n "$window" ]
  }
  until_true find_window ||
    fail "${label}no window titled like the meter appeared${log:+: $(cat "$log" 2>/dev/null)}"
  framed() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
  until_true framed || fail "${label}the window manager never framed the window"
  # Once framed, the window moves once more; wait until two readings apart agree.
  settled() {
    local now
    now="$("$probe" geometry "$window")"
    [ "$now" = "$last" ] && return 0
    last="$now"
    sleep 0.2
    return 1
  }
  until_true settled || fail "${label}the window never settled"
  read -r x y width height <<<"$last"
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
}
