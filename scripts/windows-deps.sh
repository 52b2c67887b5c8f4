#!/usr/bin/env bash
# Builds the libraries the Windows build needs for the target, once, into PREFIX (by default
# build/windows-deps/prefix): libpng (over Debian's zlib for mingw-w64), Highway,
# GoogleTest/GoogleMock and libwebp, from Debian's source packages at pinned versions. A stamp
# keyed by the source versions fetched for the pins (the pins themselves, or the mirror's newer
# revisions of the same upstream versions when it no longer has them) skips the work when it is
# already done.
# Usage: windows-deps.sh [PREFIX]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-$root/build/windows-deps/prefix}"
work="$(dirname "$prefix")"
fetch="$root/scripts/fetch-debian-sources.sh"
sources=(libpng highway googletest libwebp)
stamp="$prefix/.explosions-deps"
# Raise the recipe number when the way the libraries are built changes.
key() { echo "$("$fetch" --used "$work/sources" "${sources[@]}") recipe=1"; }
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(key)" ]; then
  exit 0
fi
"$fetch" "$work/sources" "${sources[@]}"
# What was fetched may be what the libraries were built from already.
key="$(key)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
  exit 0
fi

jobs="${EXPLOSIONS_JOBS:-2}"
rm -rf "$prefix" "$work/build"
mkdir -p "$prefix/include"

# configure_and_install NAME SOURCE_FOLDER CMAKE_OPTION...: one library, built and installed.
configure_and_install() {
  local name="$1" source="$2" began
  shift 2
  began="$(date +%s)"
  cmake -S "$source" -B "$work/build/$name" -G Ninja --log-level=WARNING -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/x86_64-w64-mingw32" \
    -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$work/build/$name" -j "$jobs" >/dev/null
  cmake --install "$work/build/$name" >/dev/null
  echo "windows-deps: $name built in $(($(date +%s) - began)) s"
}

configure_and_install libpng "$work/sources/$("$fetch" --folder libpng)" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
configure_and_install highway "$work/sources/$("$fetch" --folder highway)" -DBUILD_TESTING=OFF \
  -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_EXAMPLES=OFF \
  -DHWY_ENABLE_INSTALL=ON
configure_and_install googletest "$work/sources/$("$fetch" --folder googletest)" -DBUILD_GMOCK=ON \
  -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF
configure_and_install libwebp "$work/sources/$("$fetch" --folder libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF \
  -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
  -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_USE_THREAD=OFF
echo "$key" >"$stamp"
