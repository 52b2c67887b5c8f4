#!/usr/bin/env bash
# Builds build/windows/explosions-windows.zip: explosions.exe and explosions-record.exe for
# 64-bit Windows (self-contained: the runtime is linked in, only the system's own DLLs are
# used), a README.txt for Windows (packaging/windows/README.txt.in with the recorder's own
# --help) and LICENSE.txt, both with Windows line ends. Every file is dated from the release
# date of the top CMakeLists.txt, so the same build gives the same archive, byte for byte.
# Installs the packages it needs first and builds the target's libraries once
# (scripts/windows-deps.sh). The recorder's --help comes from the .exe itself, run under Wine
# in build/windows/wine (or WINEPREFIX).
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
version="$(sed -n 's/^project(explosions VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)"
release_date="$(sed -n 's/^set(EXPLOSIONS_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)"
epoch="$(date -u -d "$release_date" +%s)"
# The stripped programs carry the release date as their link time, not the time of packing.
for program in explosions explosions-record; do
  SOURCE_DATE_EPOCH="$epoch" x86_64-w64-mingw32-strip -o "$stage/$program.exe" \
    "build/windows/$program.exe"
done

# The recorder's options as the program itself lists them. Wine's own start-up messages go to
# standard error; the program writes its help to standard output, with Windows line ends.
export WINEPREFIX="${WINEPREFIX:-$PWD/build/windows/wine}" WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" LC_ALL=C.UTF-8
help="$(timeout 300 wine "$stage/explosions-record.exe" --help </dev/null 2>/dev/null | tr -d '\r')" || true
grep -q -- '--frames' <<<"$help" || {
  echo "explosions: explosions-record.exe --help under Wine printed no options: '$help'" >&2
  exit 1
}
copyright="$(sed -n 's/^Copyright (c) //p' LICENSE)"

# crlf: standard input with Windows line ends, whatever it had before.
crlf() { sed 's/\r$//; s/$/\r/'; }
while IFS= read -r line; do
  if [ "$line" = "@RECORDER_HELP@" ]; then
    # shellcheck disable=SC2001 # each line's trailing spaces, which one substitution cannot anchor
    sed 's/ *$//' <<<"$help"
  else
    line="${line//@VERSION@/$version}"
    line="${line//@RELEASE_DATE@/$release_date}"
    echo "${line//@COPYRIGHT@/$copyright}"
  fi
done <packaging/windows/README.txt.in | crlf >"$stage/README.txt"
crlf <LICENSE >"$stage/LICENSE.txt"

# Fixed times and order; zip writes local times, so the time zone is fixed as well.
find "$stage" -exec touch -d "@$epoch" {} +
(cd build/windows/package && find explosions | LC_ALL=C sort |
  TZ=UTC zip -X -q -@ ../explosions-windows.zip)
echo "build/windows/explosions-windows.zip"
