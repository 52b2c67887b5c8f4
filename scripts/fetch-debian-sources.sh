#!/usr/bin/env bash
# Fetches Debian source packages, at pinned versions, into DEST and unpacks them there, for the
# builds that compile a library themselves (the fuzzer's instrumented decoder, the Windows and
# browser builds). Uses a private apt state in DEST with deb-src entries for the same mirrors as
# the machine's own apt sources; the system's configuration is not changed. A package whose
# folder DEST already holds is not fetched again.
# Usage: fetch-debian-sources.sh DEST NAME...     fetch and unpack
#        fetch-debian-sources.sh --pins NAME...   print each pin, SOURCE=VERSION:FOLDER
#        fetch-debian-sources.sh --folder NAME    print the unpacked folder's name
# NAME is one of the pins below.
set -euo pipefail

# Every pinned source package, in one place: the versions of Debian 12's binary packages
# (libpng-dev, zlib1g-dev, libhwy-dev, libgtest-dev, libwebp-dev), with the folder each
# unpacks into (Debian names it after the upstream version; the builds expect these names).
declare -A pins=(
  [libpng]="libpng1.6=1.6.39-2+deb12u5:libpng1.6-1.6.39"
  [zlib]="zlib=1:1.2.13.dfsg-1:zlib-1.2.13.dfsg"
  [highway]="highway=1.0.3-3+deb12u1:highway-1.0.3"
  [googletest]="googletest=1.12.1-0.2:googletest-1.12.1"
  [libwebp]="libwebp=1.2.4-0.2+deb12u1:libwebp-1.2.4"
)
pin() {
  [ -n "${pins[$1]:-}" ] || {
    echo "explosions: no pinned source package named '$1' (${!pins[*]})" >&2
    exit 2
  }
  echo "${pins[$1]}"
}

case "${1:-}" in
--pins)
  shift
  specs=()
  for name in "$@"; do
    specs+=("$(pin "$name")")
  done
  echo "${specs[*]}"
  exit 0
  ;;
--folder)
  spec="$(pin "${2:-}")"
  echo "${spec##*:}"
  exit 0
  ;;
esac
[ $# -ge 2 ] || {
  echo "usage: $0 DEST NAME... (NAME: ${!pins[*]})" >&2
  exit 2
}
mkdir -p "$1"
dest="$(cd "$1" && pwd)" # apt takes relative paths from its own folder
shift
packages=()
for name in "$@"; do
  pinned="$(pin "$name")"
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
