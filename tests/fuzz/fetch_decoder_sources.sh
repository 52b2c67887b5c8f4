#!/usr/bin/env bash
# Fetches Debian's source packages of libpng and zlib, at pinned versions, into DEST, so that
# the PNG fuzzer can build them with its own instrumentation. Uses a private apt state in DEST
# with deb-src entries for the same mirrors as the machine's own apt sources; the system's
# configuration is not changed. Does nothing when DEST already holds both.
# Usage: fetch_decoder_sources.sh DEST
set -euo pipefail
dest="$1"
# The versions in Debian 12's main archive (libpng-dev, zlib1g-dev); the unpacked folders are named after
# the upstream versions, which decoder.cmake expects.
packages=("libpng1.6=1.6.39-2+deb12u5" "zlib=1:1.2.13.dfsg-1")
[ -f "$dest/libpng1.6-1.6.39/png.c" ] && [ -f "$dest/zlib-1.2.13.dfsg/inflate.c" ] && exit 0

command -v dpkg-source >/dev/null || {
  echo "explosions: dpkg-source (dpkg-dev) is needed to unpack Debian's sources" >&2
  exit 1
}
mkdir -p "$dest/apt/lists/partial" "$dest/apt/cache/archives/partial"
list="$dest/apt/sources.list"
: >"$list"
# The machine's binary sources, deb822 or one-line, become source entries.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk '
    function flush() {
      if (deb && uris != "" && suites != "")
        for (i = 1; i <= split(uris, u, " "); i++)
          for (j = 1; j <= split(suites, s, " "); j++)
            print "deb-src " u[i] " " s[j] " " comps
      deb = 0; uris = ""; suites = ""; comps = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^Types:/ { deb = ($0 ~ /[ \t]deb([ \t]|$)/) }
    /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
    /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
    /^Components:/ { sub(/^Components:[ \t]*/, ""); comps = $0 }
    END { flush() }' "$f" >>"$list"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[ \t]*deb[ \t]/deb-src /p' "$f" >>"$list"
done
[ -s "$list" ] || {
  echo "explosions: no apt sources found to take Debian's source packages from" >&2
  exit 1
}
apt=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=/nonexistent"
  -o "Dir::State::Lists=$dest/apt/lists" -o "Dir::Cache=$dest/apt/cache"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get "${apt[@]}" -q update >/dev/null
cd "$dest"
apt-get "${apt[@]}" -q source "${packages[@]}"
