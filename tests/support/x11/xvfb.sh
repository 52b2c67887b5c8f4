# shellcheck shell=bash
# Sets: xvfb_pid and DISPLAY (exported), through start_xvfb.
# Sourced, not run. `start_xvfb LOG ARGS...` starts a private X server (Xvfb with ARGS, its
# output in LOG) on a display number the server picks itself, exports DISPLAY, sets
# `xvfb_pid`, and returns once a client can connect; it returns 1 if the server never comes
# up. With -displayfd the server takes the first number it can listen on, so two test runs at
# once never share a server, nor does a run in a chroot, whose /tmp shows no lock file of a
# server outside it that owns the same abstract socket.
start_xvfb() {
  local log="$1" number="$1.display"
  shift
  : >"$number"
  Xvfb -displayfd 3 -nolisten tcp -noreset "$@" 3>"$number" >"$log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 150); do
    if grep -q '^[0-9][0-9]*$' "$number"; then
      DISPLAY=":$(head -n 1 "$number")"
      export DISPLAY
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
