#!/usr/bin/env bash
# Builds and runs every test: the release build (with the C++ files' format and the scripts
# checked), then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# renderer's threaded tests under ThreadSanitizer, the Windows build's tests under Wine, a
# minute of fuzzing, and the browser page in headless Chromium, and the README's example
# commands. Installs whatever is missing first.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages.sh

# Every native and Windows compile goes through ccache. Its cache lives outside the work tree
# when there is a home folder (in the work tree's build folder when there is none), so a clean
# clone on the same machine compiles only what differs from the last run; the paths inside
# this tree are hashed relative to it.
cache_home="${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}"
export CCACHE_DIR="${CCACHE_DIR:-${cache_home:-$PWD/build}/explosions-ccache}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
# Every warning in our own code is an error here, in every build this command makes (the
# Windows and page builds read it from the environment too); ./demo.sh leaves them warnings.
export EXPLOSIONS_WERROR=ON

jobs="$(nproc)"
for preset in release asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = release ]; then
    echo "== release: every C++ file as clang-format writes it, every script through shellcheck"
    tests/style/check.sh
    echo "== release: the Debian packages under lintian, source pins on a mirror that moved on"
    tests/packaging/lintian.sh build/release
    tests/packaging/source_pins.sh
  fi
done

# The renderer's draw queue is drawn by two threads: its tests again under ThreadSanitizer.
echo "== tsan: the draw queue's threads"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -j "$jobs"

# The Windows build: the libraries built for the target once, the programs and tests
# cross-built with mingw-w64, the tests, the recorder comparison and the demo run under Wine.
scripts/test-windows.sh

# The PNG loader under libFuzzer for a minute, seeded with our images and with small images in
# every colour type, bit depth and interlacing (drawn by tools/make_art.py); any crash, leak or
# sanitizer report fails the run (the input that caused it is kept in build/fuzz/). A fixed
# seed makes a failing run repeatable. libpng and zlib are built from Debian's sources (fetched
# once into build/fuzz/decoder-sources) with the same instrumentation, so coverage and the
# sanitizers reach inside the decoder.
echo "== fuzz: PNG loader"
tests/fuzz/fetch_decoder_sources.sh build/fuzz/decoder-sources
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp assets/*.png "$corpus"/
python3 tools/make_art.py --fuzz-seeds "$corpus"
build/fuzz/tests/fuzz/png_fuzz -seed=1 -max_total_time=60 -print_final_stats=1 \
  -artifact_prefix=build/fuzz/ "$corpus"

# The browser page: built with Emscripten (scripts/web.sh), then run in headless Chromium, where
# its trace (and the single file's, from disk) must equal the release build's recorder, hash
# for hash; then Lighthouse on the served page. The npm packages go into
# tests/web/node_modules, exactly as package-lock.json pins them.
echo "== web: the page in headless Chromium"
# Emscripten's compiler driver is not one ccache knows: the page is compiled as it is.
env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER scripts/web.sh --build-only
# Node.js trusts the system's certificate store, as Debian's own build does by default and every
# other client here does; a Node.js build with its own bundled list would otherwise refuse a
# registry reached through a local certificate authority.
export NODE_OPTIONS="--use-openssl-ca${NODE_OPTIONS:+ $NODE_OPTIONS}"
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
EXPLOSIONS_SITE=build/web/site EXPLOSIONS_RECORDER=build/release/explosions-record \
  EXPLOSIONS_OUT=build/web/test-out node --test tests/web/page.test.mjs tests/web/lighthouse.test.mjs

# The README's example commands, run as written now that everything they use is built.
echo "== README: its example commands"
tests/docs/readme_commands.sh
