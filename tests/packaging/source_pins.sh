#!/usr/bin/env bash
# Pinned Debian sources when the mirror moves on: scripts/fetch-debian-sources.sh against a
# mirror made here (a local folder apt reads, with revisions 1.0-1, 1.0-2, 1.0-3 (listed, its
# files gone) and 2.0-1 of a source package of its own), with pins that name revisions it has
# and revisions it has not. A pinned revision the mirror has is fetched as pinned; a gone one
# falls back to the newest revision of the same upstream version the mirror delivers, with
# one line saying so; a gone upstream version fails without touching what was there; a
# revision one archive has lost is fetched from another archive of the list that has it.
# DEST/fetched.stamp, and --used (the key of the Windows libraries' cache), follow what was
# fetched, and a second run fetches nothing.
# Usage: tests/packaging/source_pins.sh   (needs dpkg-dev; no network)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fetch="$root/scripts/fetch-debian-sources.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The mirror: three revisions of explosions-fake, each one's changelog naming it.
mirror="$work/mirror"
mkdir -p "$mirror" "$work/make"
make_source() { # make_source UPSTREAM REVISION
  local tree="$work/make/explosions-fake-$1"
  rm -rf "$tree"
  mkdir -p "$tree/debian/source"
  echo "explosions-fake $1" >"$tree/README"
  [ -f "$mirror/explosions-fake_$1.orig.tar.gz" ] ||
    tar -czf "$mirror/explosions-fake_$1.orig.tar.gz" -C "$work/make" "explosions-fake-$1"
  echo '3.0 (quilt)' >"$tree/debian/source/format"
  printf '%s\n' "Source: explosions-fake" "Maintainer: Tests <tests@explosions.invalid>" \
    "Standards-Version: 4.6.2" "" "Package: explosions-fake" "Architecture: all" \
    "Description: a source package for the tests" " Nothing to build." >"$tree/debian/control"
  printf '%s\n' "explosions-fake ($1-$2) bookworm; urgency=medium" "" "  * Revision $2." "" \
    " -- Tests <tests@explosions.invalid>  Sat, 12 Dec 2026 00:00:00 +0000" \
    >"$tree/debian/changelog"
  cp "$mirror/explosions-fake_$1.orig.tar.gz" "$work/make/"
  (cd "$work/make" && dpkg-source -b "explosions-fake-$1" >/dev/null 2>&1)
  mv "$work/make/explosions-fake_$1-$2".{dsc,debian.tar.xz} "$mirror/"
}
make_source 1.0 1
make_source 1.0 2
make_source 1.0 3
make_source 2.0 1
(cd "$mirror" && dpkg-scansources . 2>/dev/null >Sources)
# A second archive that still has 1.0-3's files, as the main archive keeps a revision that a
# security archive has lost; it joins the list for the last case only.
second="$work/second"
mkdir -p "$second"
cp "$mirror"/explosions-fake_1.0-3.{dsc,debian.tar.xz} "$mirror/explosions-fake_1.0.orig.tar.gz" \
  "$second/"
(cd "$second" && dpkg-scansources . 2>/dev/null >Sources)
# Listed, but its files gone: what a mirror does between its index and its pool.
rm "$mirror/explosions-fake_1.0-3.dsc"
for archive in "$mirror" "$second"; do
  {
    echo "Date: $(LC_ALL=C date -u -R -d 2026-12-12)"
    echo "SHA256:"
    echo " $(sha256sum "$archive/Sources" | cut -d' ' -f1) $(stat -c %s "$archive/Sources") Sources"
  } >"$archive/Release"
done
echo "deb-src [trusted=yes] file:$mirror ./" >"$work/sources.list"
export EXPLOSIONS_SOURCES_LIST="$work/sources.list"

dest="$work/dest"
folder=explosions-fake-1.0
# run PIN_VERSION: fetch-debian-sources.sh with NAME "fake" pinned to that version of
# explosions-fake; its standard output and error in $work/out, its exit code in $status.
run() {
  status=0
  EXPLOSIONS_SOURCE_PINS="fake=explosions-fake=$1:$folder" "$fetch" "$dest" fake \
    >"$work/out" 2>&1 || status=$?
}
used() { EXPLOSIONS_SOURCE_PINS="fake=explosions-fake=$1:$folder" "$fetch" --used "$dest" fake; }
unpacked_revision() { sed -n '1s/^explosions-fake (\(.*\)) .*/\1/p' "$dest/$folder/debian/changelog"; }
gone_lines() { grep -c 'gone from the mirror' "$work/out" || true; }

# Each case, in order on the same DEST: how the run is set up (- as it is; offline: the
# mirror away, so any fetch fails; forget: offline, and the record removed as before it was
# kept), the pin, then what must follow: the exit code, the revision unpacked and recorded,
# and how many lines say a pin is gone.
cases=(
  # A pin the mirror has: fetched as it is, silently.
  "- 1.0-2 0 1.0-2 0"
  # The same pin again: nothing fetched.
  "offline 1.0-2 0 1.0-2 0"
  # A revision the mirror never had: the newest revision of 1.0 it delivers (1.0-2: 1.0-3 is
  # listed without its files, 2.0-1 is another upstream version), and one line saying so.
  "- 1.0-9 0 1.0-2 1"
  # A pin the mirror lists but no longer delivers: the same.
  "- 1.0-3 0 1.0-2 1"
  # A pin moved back to a revision the mirror has, with the same folder: fetched again.
  "- 1.0-1 0 1.0-1 0"
  # A folder fetched before the record was kept: taken as fetched for its pin, not again.
  "forget 1.0-1 0 1.0-1 0"
  # An upstream version the mirror does not have at all: a failure, what was there stays.
  "- 3.0-1 1 1.0-1 0"
)
n=0
for entry in "${cases[@]}"; do
  read -r setup pinned want_status want_revision want_gone <<<"$entry"
  n=$((n + 1))
  label="case $n ($setup, pin $pinned)"
  [ "$setup" = forget ] && rm "$dest/fetched.stamp"
  [ "$setup" != - ] && mv "$mirror" "$mirror.away"
  run "$pinned"
  [ "$setup" != - ] && mv "$mirror.away" "$mirror"
  [ "$status" = "$want_status" ] || fail "$label: exit code $status, not $want_status: $(cat "$work/out")"
  [ "$(gone_lines)" = "$want_gone" ] ||
    fail "$label: $(gone_lines) lines about a gone pin, not $want_gone: $(cat "$work/out")"
  if [ "$want_gone" = 1 ]; then
    grep -q "^explosions: explosions-fake $pinned is gone from the mirror; using $want_revision," \
      "$work/out" ||
      fail "$label: the line does not name both revisions: $(cat "$work/out")"
  fi
  [ "$(unpacked_revision)" = "$want_revision" ] ||
    fail "$label: $folder holds revision $(unpacked_revision), not $want_revision"
  [ "$want_status" = 0 ] || continue
  recorded="$(awk '$1 == "fake" { print $3 }' "$dest/fetched.stamp")"
  [ "$recorded" = "explosions-fake=$want_revision:$folder" ] ||
    fail "$label: fetched.stamp records '$recorded', not revision $want_revision"
  [ "$(used "$pinned")" = "explosions-fake=$want_revision:$folder" ] ||
    fail "$label: --used prints '$(used "$pinned")', not revision $want_revision"
done

# A pin whose folder is there but not fetched for it yet (another pin's, or from before the
# record was kept): --used names the pin, so a cache keyed on it is rebuilt after the fetch.
[ "$(used 1.0-3)" = "explosions-fake=1.0-3:$folder" ] ||
  fail "--used names '$(used 1.0-3)' for a pin nothing was fetched for yet"

# A revision the first archive lists without its files and a later archive of the list
# delivers: fetched as pinned, from that archive, silently.
echo "deb-src [trusted=yes] file:$second ./" >>"$work/sources.list"
run 1.0-3
{ [ "$status" = 0 ] && [ "$(gone_lines)" = 0 ] && [ "$(unpacked_revision)" = 1.0-3 ]; } ||
  fail "1.0-3 from the second archive: exit code $status, revision $(unpacked_revision): $(cat "$work/out")"
echo "source pins: every case as expected"
