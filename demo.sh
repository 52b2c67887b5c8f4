#!/usr/bin/env bash
# Builds the demo in release and runs it. Installs whatever building and running it needs
# first (scripts/packages-demo.txt); the test command installs the rest. A second run finds
# everything in place and only asks ninja whether the program is up to date.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh scripts/packages-demo.txt

build=build/demo
# Configure once; after that ninja runs CMake again by itself when a CMakeLists changes.
[ -f "$build/build.ninja" ] || cmake --preset demo >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build "$build" --target explosions-record
  echo "explosions: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); recording a short session to PNG files instead."
  folder="$(mktemp -d "${TMPDIR:-/tmp}/explosions-frames.XXXXXX")"
  args=(--frames 240 --press 40 --press 90 --press 140x2)
  for frame in 1 30 60 100 150 200 240; do
    args+=(--png "$frame:$folder/frame-$(printf '%03d' "$frame").png")
  done
  "$build/explosions-record" "${args[@]}"
  echo "$folder"
  exit 0
fi
cmake --build "$build" --target explosions
exec "$build/explosions"
