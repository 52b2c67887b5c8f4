#!/usr/bin/env bash
# The demo without a usable display, and when its display goes away: one line on stderr that
# says so, exit code 1, within a few seconds, never an abort or a crash.
# Usage: display_loss.sh EXPLOSIONS
set -euo pipefail
demo="$1"
# shellcheck source=../../support/x11/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/x11/x11_session.sh"

# A display number nobody uses, which stays unreachable; the live server picks its own.
dead=":$(free_display 150)"
[ "$dead" != ":" ] || fail "no unused display number"
start_live_xvfb() {
  start_xvfb "$work/xvfb.log" -screen 0 1024x768x24 || fail "Xvfb did not start"
  live="$DISPLAY"
  unset DISPLAY
}

# Runs the demo with the given environment changes; waits up to 10 s for it to end.
# Sets status and err (its stderr).
run_demo() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u EXPLOSIONS_REPORT \
    XDG_RUNTIME_DIR="$work" "$@" "$demo" 2>"$work/err.txt" &
  demo_pid=$!
  wait_for_demo_end 10 "after start: $*"
  err="$(cat "$work/err.txt")"
}

# name | environment | the one line on stderr
cases=(
  "no display at all||explosions: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
  "an X server nobody runs|DISPLAY=$dead|explosions: no usable display (could not connect to display $dead)"
  "a Wayland name without a compositor|WAYLAND_DISPLAY=wayland-none|explosions: no usable display (no Wayland compositor at WAYLAND_DISPLAY, and DISPLAY is not set)"
  "both, neither reachable|WAYLAND_DISPLAY=wayland-none DISPLAY=$dead|explosions: no usable display (could not connect to display $dead)"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name environment expected <<<"$row"
  # shellcheck disable=SC2086 # the environment is a list of words
  run_demo $environment
  [ "$status" = 1 ] || fail "$name: exit code $status, stderr: $err"
  [ "$err" = "$expected" ] || fail "$name: stderr '$err', not '$expected'"
  echo "ok: $name"
done

# Platforms that never reach a screen here (no framebuffer device, no graphics card): the
# reason is the platform's own, never a connection that "broke", nor a runtime-folder warning
# printed on the way.
for platform in linuxfb eglfs; do
  [ "$platform" = linuxfb ] && [ -e /dev/fb0 ] && continue
  run_demo QT_QPA_PLATFORM="$platform"
  [ "$status" = 1 ] || fail "$platform: exit code $status, stderr: $err"
  [ "$(wc -l <"$work/err.txt")" = 1 ] || fail "$platform: stderr is not one line: $err"
  [[ "$err" == "explosions: no usable display ("* ]] || fail "$platform: '$err'"
  [[ "$err" != *QStandardPaths* ]] || fail "$platform: an unrelated reason: '$err'"
  echo "ok: $platform: $err"
done

# A Wayland name without a compositor falls back to the X server.
start_live_xvfb
env -u QT_QPA_PLATFORM DISPLAY="$live" WAYLAND_DISPLAY=wayland-none XDG_RUNTIME_DIR="$work" \
  "$demo" 2>"$work/err.txt" &
demo_pid=$!
window=""
for _ in $(seq 300); do
  window="$(DISPLAY="$live" xdotool search --onlyvisible --name '^(fps|SPF): ' 2>/dev/null |
    head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window on X11 with a Wayland name that leads nowhere: $(cat "$work/err.txt")"
echo "ok: falls back to X11"

# Started with standard error closed and a font configuration that cannot be read: the font
# library's complaint goes to standard error, which must not be the display connection (the
# first descriptor opened after a closed one takes its number), or the frames stop at the
# first. Descriptor 2 stays on the null device, and the frames go on (the title counts frames
# a second once a second has passed: "fps: ", not the first frame's "SPF: ").
echo "<fontconfig><broken" >"$work/broken-fonts.conf"
env -u QT_QPA_PLATFORM DISPLAY="$live" XDG_RUNTIME_DIR="$work" \
  FONTCONFIG_FILE="$work/broken-fonts.conf" "$demo" 2>&- &
closed_pid=$!
window=""
for _ in $(seq 300); do
  kill -0 "$closed_pid" 2>/dev/null || break
  window="$(DISPLAY="$live" xdotool search --all --pid "$closed_pid" --name '^fps: ' \
    2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
error_target="$(readlink "/proc/$closed_pid/fd/2" || true)"
kill "$closed_pid" 2>/dev/null || true
wait "$closed_pid" 2>/dev/null || true
[ "$error_target" = /dev/null ] || fail "standard error closed: descriptor 2 is '$error_target'"
[ -n "$window" ] || fail "standard error closed: the frames did not go on"
echo "ok: standard error closed, fonts unreadable: descriptor 2 on /dev/null, frames go on"

# A thread the toolkit cannot start (its accessibility bus's, under a process limit or a tight
# memory limit) would leave it waiting for that thread for ever with a blank window: the demo
# ends with one line instead. The limit counts the user's threads, and root is exempt, so root
# runs it as nobody, from a copy nobody may read. Each limit ends one of two ways: frames on
# the screen, or one line and exit code 1.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null &&
  [ "$(ps -u nobody -L --no-headers 2>/dev/null | wc -l)" = 0 ]; then
  chmod 755 "$work"
  cp "$demo" "$work/explosions-copy"
  chmod 755 "$work/explosions-copy"
  for threads in 1 2 3 4 6 8; do
    env -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR DISPLAY="$live" \
      setpriv --reuid=nobody --regid=nogroup --clear-groups \
      bash -c "ulimit -u $threads; exec '$work/explosions-copy'" 2>"$work/err.txt" &
    limited_pid=$!
    outcome=""
    for _ in $(seq 300); do
      if ! kill -0 "$limited_pid" 2>/dev/null; then
        outcome=ended
        break
      fi
      if DISPLAY="$live" xdotool search --all --pid "$limited_pid" --name '^(fps|SPF): ' >/dev/null 2>&1
      then
        outcome=frames
        break
      fi
      sleep 0.1
    done
    line=""
    if [ "$outcome" = frames ]; then
      kill "$limited_pid"
      wait "$limited_pid" 2>/dev/null || true
    elif [ "$outcome" = ended ]; then
      status=0
      wait "$limited_pid" || status=$?
      line="$(cat "$work/err.txt")"
      { [ "$status" = 1 ] && [ "$(wc -l <"$work/err.txt")" = 1 ] &&
        [[ "$line" == "explosions: "* ]]; } ||
        fail "$threads threads: exit code $status, stderr: $(head -c 300 "$work/err.txt")"
    else
      kill "$limited_pid" 2>/dev/null || true
      fail "$threads threads: neither frames nor an end: $(head -c 300 "$work/err.txt")"
    fi
    echo "ok: at most $threads threads: $outcome $line"
  done
fi

# The X server goes away under the running demo.
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
wait_for_demo_end 10 "after the X server went away"
err="$(cat "$work/err.txt")"
[ "$status" = 1 ] || fail "X server gone: exit code $status, stderr: $err"
[ "$(wc -l <"$work/err.txt")" = 1 ] || fail "X server gone: stderr is not one line: $err"
[[ "$err" == "explosions: the display connection broke ("* ]] || fail "X server gone: '$err'"
echo "ok: X server gone: $err"
echo "PASS"
