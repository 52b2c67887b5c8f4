#!/usr/bin/env bash
# Builds the libraries the Windows build needs for the target, once, into PREFIX (by default
# build/windows-deps/prefix): libpng (over Debian's zlib for mingw-w64), Highway,
# GoogleTest/GoogleMock and libwebp, from Debian's source packages at pinned versions, and
# CLI11's headers from the machine's own package. A stamp keyed by the pinned versions skips
# the work when it is already done.
# Usage: windows-deps.sh [PREFIX]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-$root/build/windows-deps/prefix}"
work="$(dirname "$prefix")"
sources=(
  "libpng1.6=1.6.39-2+deb12u5:libpng1.6-1.6.39"
  "highway=1.0.3-3+deb12u1:highway-1.0.3"
  "googletest=1.12.1-0.2:googletest-1.12.1"
  "libwebp=1.2.4-0.2+deb12u1:libwebp-1.2.4"
)
stamp="$prefix/.explosions-deps"
# Raise the recipe number when the way the libraries are built changes.
key="${sources[*]} recipe=1"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
  exit 0
fi

jobs="${EXPLOSIONS_JOBS:-2}"
"$root/scripts/fetch-debian-sources.sh" "$work/sources" "${sources[@]}"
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

configure_and_install libpng "$work/sources/libpng1.6-1.6.39" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
configure_and_install highway "$work/sources/highway-1.0.3" -DBUILD_TESTING=OFF \
  -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_EXAMPLES=OFF \
  -DHWY_ENABLE_INSTALL=ON
configure_and_install googletest "$work/sources/googletest-1.12.1" -DBUILD_GMOCK=ON \
  -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF
configure_and_install libwebp "$work/sources/libwebp-1.2.4" -DWEBP_BUILD_ANIM_UTILS=OFF \
  -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
  -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_USE_THREAD=OFF
# CLI11 is headers only: the same files serve every target.
cp -r /usr/include/CLI "$prefix/include/"
echo "$key" >"$stamp"
