#!/usr/bin/env bash
# The Debian packages of a release build: cpack -G DEB makes explosions and explosions-record
# into BUILD/deb, lintian must find neither an error nor a warning in them, and their contents
# must be what each package promises: every file in exactly one package, the recorder without
# the toolkit, the version and date of the top CMakeLists.txt, and a copyright file that
# carries LICENSE's holder and text word for word.
# Usage: tests/packaging/lintian.sh [BUILD]   (BUILD: a configured release build, build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --build "$build" --target explosions explosions-record >/dev/null
rm -rf "$build/deb"
mkdir -p "$build/deb"
(cd "$build" && cpack -G DEB -B "$build/deb" >"$build/deb/cpack.log" 2>&1) || {
  cat "$build/deb/cpack.log" >&2
  fail "cpack failed"
}
version="$(sed -n 's/^project(explosions VERSION \([^ ]*\) .*/\1/p' "$root/CMakeLists.txt")"
date="$(sed -n 's/^set(EXPLOSIONS_RELEASE_DATE \(.*\))$/\1/p' "$root/CMakeLists.txt")"
demo="$build/deb/explosions_${version}-1_amd64.deb"
recorder="$build/deb/explosions-record_${version}-1_amd64.deb"
for deb in "$demo" "$recorder"; do
  [ -f "$deb" ] || fail "cpack made no $(basename "$deb") (made: $(ls "$build/deb"))"
done

echo "lintian: $(basename "$demo") $(basename "$recorder")"
status=0
report="$(lintian --fail-on error,warning --tag-display-limit 0 "$demo" "$recorder" 2>&1)" ||
  status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" = 0 ] || fail "lintian reports errors or warnings (above)"

# files DEB: the regular files and links the package installs, one absolute path a line.
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | sed -n 's|^\./|/|; /[^/]$/p' | LC_ALL=C sort; }
files "$demo" >"$build/deb/demo.files"
files "$recorder" >"$build/deb/recorder.files"
expect() { # expect PACKAGE_FILES PATH...: each PATH is in the package
  local list="$1" path
  shift
  for path in "$@"; do
    grep -qxF "$path" "$list" || fail "$(basename "$list" .files) package lacks $path"
  done
}
doc_files() { echo "/usr/share/doc/$1/copyright" "/usr/share/doc/$1/changelog.Debian.gz"; }
# shellcheck disable=SC2046 # one word a path
expect "$build/deb/demo.files" /usr/bin/explosions /usr/share/man/man6/explosions.6.gz \
  /usr/share/applications/explosions.desktop \
  /usr/share/metainfo/demo.explosions.Explosions.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/explosions.svg \
  /usr/share/icons/hicolor/48x48/apps/explosions.png $(doc_files explosions)
# shellcheck disable=SC2046
expect "$build/deb/recorder.files" /usr/bin/explosions-record \
  /usr/share/man/man6/explosions-record.6.gz $(doc_files explosions-record)
both="$(LC_ALL=C comm -12 "$build/deb/demo.files" "$build/deb/recorder.files")"
[ -z "$both" ] || fail "files in both packages (dpkg refuses the second): $both"

# The recorder runs without a display: nothing of the toolkit or of X among its dependencies.
depends="$(dpkg-deb -f "$recorder" Depends)"
if grep -qiE 'qt|libx11|libgl' <<<"$depends"; then
  fail "explosions-record depends on the toolkit: $depends"
fi
grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$demo" Depends)" ||
  fail "explosions does not depend on Qt Widgets: $(dpkg-deb -f "$demo" Depends)"

# The packages' version and changelog date come from the top CMakeLists.txt.
for deb in "$demo" "$recorder"; do
  package="$(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] ||
    fail "$package: version $(dpkg-deb -f "$deb" Version), not $version-1"
  changelog="$(dpkg-deb --fsys-tarfile "$deb" |
    tar -xO "./usr/share/doc/$package/changelog.Debian.gz" | gzip -dc)"
  head -1 <<<"$changelog" | grep -qF "explosions ($version-1) " ||
    fail "$package: changelog names another version: $(head -1 <<<"$changelog")"
  grep -qF "  $(LC_ALL=C date -u -R -d "$date")" <<<"$changelog" ||
    fail "$package: changelog not dated $date: $(tail -1 <<<"$changelog")"
  # The licence text of the copyright file, its formatting undone, is LICENSE's below the
  # holder line; the holder is the Copyright field.
  copyright="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/copyright")"
  holder="$(sed -n 's/^Copyright (c) //p' "$root/LICENSE")"
  grep -qxF "Copyright: $holder" <<<"$copyright" ||
    fail "$package: copyright does not name '$holder'"
  diff <(sed -n '/^License: /,$p' <<<"$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
    <(sed '1,/^Copyright (c) /d' "$root/LICENSE" | sed '/./,$!d') ||
    fail "$package: the copyright file's licence text differs from LICENSE"
done
echo "lintian: both packages clean"
