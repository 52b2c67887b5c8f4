#!/usr/bin/env bash
# Fetches Debian's libpng and zlib sources, at the versions of Debian 12's libpng-dev and
# zlib1g-dev, into DEST for the fuzzer's instrumented decoder (cmake/decoder.cmake).
# Usage: fetch_decoder_sources.sh DEST
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/../../scripts/fetch-debian-sources.sh" "$1" libpng zlib
