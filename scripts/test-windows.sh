#!/usr/bin/env bash
# The Windows stage of the test command: builds the libraries for the target once
# (scripts/windows-deps.sh), cross-builds the programs and their tests (the `windows` preset),
# and runs under Wine, in a private prefix in build/windows/wine with one wineserver for the
# whole stage: the unit tests (on a private X server with a window manager, where the window
# test shows its window), the comparison of the Windows recorder's files with the Linux
# recorder's, the demo end to end, and the zip scripts/package-windows.sh packs. Needs the
# release build's recorder and x11_probe, which it builds when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${EXPLOSIONS_JOBS:-$(nproc)}"
start="$(date +%s)"

echo "== windows: dependencies"
EXPLOSIONS_JOBS="$jobs" scripts/windows-deps.sh
echo "== windows: configure and build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" --target explosions-record x11_probe >/dev/null

export WINEPREFIX="$PWD/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names Unix files through the locale's character set: without a UTF-8 locale (an empty
# environment, as in a container) it cannot name a file such as "trace-é€.jsonl". C.UTF-8 is
# built into Debian's C library, so it needs no locale package.
export LC_ALL=C.UTF-8
pids=()
xvfb_log="$(mktemp)"
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -f "$xvfb_log" "$xvfb_log.display"
}
trap finish EXIT
source tests/support/x11/xvfb.sh
start_xvfb "$xvfb_log" -screen 0 1024x768x24 || {
  echo "test-windows: Xvfb did not start: $(cat "$xvfb_log")" >&2
  exit 1
}
pids+=("$xvfb_pid")
openbox >/dev/null 2>&1 &
pids+=($!)

# The prefix is made (or brought up to date after a Wine update) before anything runs in it.
# Wine's own background programs start with the first program of a session and keep its
# standard output open; they start here, on /dev/null, so that no test's output stays open
# after the test has ended.
echo "== windows: Wine prefix"
timeout 300 wineboot --init >/dev/null 2>&1 || true
wineserver -w 2>/dev/null || true
wineserver -p 2>/dev/null
timeout 120 wine cmd /c exit >/dev/null 2>&1 </dev/null || true

echo "== windows: unit tests under Wine"
ctest --preset windows -j "$jobs"
echo "== windows: the same files as the Linux recorder"
tests/recorder/record_wine.sh "$PWD/build/release/explosions-record" \
  "$PWD/build/windows/explosions-record.exe"
echo "== windows: the demo end to end"
tests/backends/win32/e2e_wine.sh "$PWD/build/windows/explosions.exe" \
  "$PWD/build/release/tests/support/x11/x11_probe"
echo "== windows: the zip"
EXPLOSIONS_JOBS="$jobs" tests/packaging/windows_zip.sh
echo "== windows: stage done in $(($(date +%s) - start)) s"
