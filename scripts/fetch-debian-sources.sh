#!/usr/bin/env bash
# Fetches Debian source packages, at pinned versions, into DEST and unpacks them there, for the
# builds that compile a library themselves (the fuzzer's instrumented decoder, the Windows and
# browser builds). Uses a private apt state in DEST with deb-src entries for the same mirrors as
# the machine's own apt sources; the system's configuration is not changed. A package whose
# folder DEST already holds is not fetched again.
# Usage: fetch-debian-sources.sh DEST SOURCE=VERSION:FOLDER...
#   e.g. fetch-debian-sources.sh build/deps/sources "zlib=1:1.2.13.dfsg-1:zlib-1.2.13.dfsg"
# FOLDER is the unpacked folder's name (Debian names it after the upstream version).
set -euo pipefail
[ $# -ge 2 ] || {
  echo "usage: $0 DEST SOURCE=VERSION:FOLDER..." >&2
  exit 2
}
mkdir -p "$1"
dest="$(cd "$1" && pwd)" # apt takes relative paths from its own folder
shift
packages=()
for pinned in "$@"; do
  folder="${pinned##*:}"
  [ -d "$dest/$folder" ] || packages+=("${pinned%:*}")
done
[ ${#packages[@]} -eq 0 ] && exit 0

command -v dpkg-source >/dev/null || {
  echo "explosions: dpkg-source (dpkg-dev) is needed to unpack Debian's sources" >&2
  exit 1
}
mkdir -p "$dest/apt/lists/partial" "$dest/apt/cache/archives/partial" "$dest/apt/parts"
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
apt=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$dest/apt/parts"
  -o "Dir::State::Lists=$dest/apt/lists" -o "Dir::Cache=$dest/apt/cache"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get "${apt[@]}" -q update >/dev/null
cd "$dest"
apt-get "${apt[@]}" -q source "${packages[@]}"
