#!/usr/bin/env bash
# Builds the browser page into build/web/site (index.html, explosions.js, explosions.wasm, the
# icons, manifest and service worker: a static folder any web server can serve, and
# explosions.html, the whole demo in one file that runs from disk) and serves it on
# localhost, printing the address.
# Usage: scripts/web.sh [--build-only] [PORT]   (PORT 8000 unless given; a port in use is one
# line and exit code 1)
# Installs what the build needs first (scripts/packages-web.txt). libpng, zlib and Highway are
# compiled from Debian's source packages, fetched once into build/web/sources. Emscripten's own
# C and C++ libraries come prebuilt with Debian's package, so nothing of them is built here.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
fi
port="${1:-8000}"
if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "usage: scripts/web.sh [--build-only] [PORT]   (PORT from 1 to 65535, 8000 unless given)" >&2
  exit 2
fi
scripts/ensure-packages.sh scripts/packages-web.txt

# Debian's emscripten finds its own JavaScript modules there whichever Node.js runs it.
export NODE_PATH=/usr/share/nodejs
scripts/fetch-debian-sources.sh build/web/sources libpng zlib highway
# Configured once, and again when the environment asks for another EXPLOSIONS_WERROR than the
# folder was configured with.
if [ ! -f build/web/build.ninja ] || { [ -n "${EXPLOSIONS_WERROR:-}" ] &&
  ! grep -qx "EXPLOSIONS_WERROR:BOOL=$EXPLOSIONS_WERROR" build/web/CMakeCache.txt; }; then
  cmake --preset web >/dev/null
fi
cmake --build --preset web
[ "$build_only" = 1 ] && exit 0

# A port that is taken is said in one line, before the server would fail with a traceback.
if ! python3 -c 'import socket, sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' \
  "$port" 2>/dev/null; then
  echo "explosions: port $port on 127.0.0.1 is in use or not ours to take; name another: scripts/web.sh PORT" >&2
  exit 1
fi
echo "explosions: serving the page at http://127.0.0.1:$port/ (Ctrl+C ends)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
