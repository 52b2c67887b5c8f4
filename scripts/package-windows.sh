#!/usr/bin/env bash
# Builds build/windows/explosions-windows.zip: explosions.exe and explosions-record.exe for
# 64-bit Windows (self-contained: the runtime is linked in, only the system's own DLLs are
# used), the README and the licence. Installs the packages it
# needs first and builds the target's libraries once (scripts/windows-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh
jobs="${EXPLOSIONS_JOBS:-$(nproc)}"
EXPLOSIONS_JOBS="$jobs" scripts/windows-deps.sh
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs" --target explosions explosions-record

stage="build/windows/package/explosions"
rm -rf build/windows/package build/windows/explosions-windows.zip
mkdir -p "$stage"
# The stripped programs carry the release date as their link time, not the time of packing.
epoch="$(date -d "$(sed -n 's/^set(EXPLOSIONS_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)" +%s)"
for program in explosions explosions-record; do
  SOURCE_DATE_EPOCH="$epoch" x86_64-w64-mingw32-strip -o "$stage/$program.exe" \
    "build/windows/$program.exe"
done
cp README.md LICENSE "$stage/"
# Fixed times and order, so the same build gives the same archive.
find "$stage" -exec touch -d @0 {} +
(cd build/windows/package && find explosions | LC_ALL=C sort | zip -X -q -@ ../explosions-windows.zip)
echo "build/windows/explosions-windows.zip"
