# shellcheck shell=bash
# Sets: work, xvfb_pid, demo_pid (and status, through wait_for_demo_end; DISPLAY, through
# start_xvfb).
# Shared by the tests that run the demo on a private X server; sourced, not run. Sets `work`
# (a scratch folder), `xvfb_pid` and `demo_pid` (killed on exit, with the folder removed) and
# defines `fail MESSAGE`, `start_xvfb LOG ARGS...` (xvfb.sh), `free_display FIRST` (the first
# display number from FIRST up that nobody uses) and `wait_for_demo_end SECONDS AFTER`.
# shellcheck source=xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
work="$(mktemp -d)"
xvfb_pid=""
demo_pid=""
cleanup() {
  if [ -n "$demo_pid" ]; then kill "$demo_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
free_display() {
  for n in $(seq "$1" 250); do
    # A server owns its number by a lock file and by a socket, whose abstract twin another
    # root's server may hold without a file here.
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] &&
      ! grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; then
      echo "$n"
      return
    fi
  done
}
# Waits up to SECONDS for the demo to end, failing with "still running ... AFTER" otherwise;
# sets `status` to its exit code.
# shellcheck disable=SC2034 # status is the caller's result
wait_for_demo_end() {
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$demo_pid" 2>/dev/null && fail "still running $1 s $2"
  status=0
  wait "$demo_pid" || status=$?
  demo_pid=""
}
