#!/usr/bin/env bash
# Fetches Debian source packages, at pinned versions, into DEST and unpacks them there, for the
# builds that compile a library themselves (the fuzzer's instrumented decoder, the Windows and
# browser builds). Uses a private apt state in DEST with deb-src entries for the same mirrors as
# the machine's own apt sources; the system's configuration is not changed. A package whose
# folder DEST already holds, fetched for the same pin, is not fetched again.
# A mirror keeps only the newest revision of each package: when a pinned revision is gone from
# it, the mirror's newest revision of the same upstream version is taken instead (the same
# folder), with one line saying so. DEST/fetched.stamp records for every NAME the pin and what
# was fetched for it; --used prints the latter, for builds that key their cache on it.
# Usage: fetch-debian-sources.sh DEST NAME...         fetch and unpack
#        fetch-debian-sources.sh --pins NAME...       print each pin, SOURCE=VERSION:FOLDER
#        fetch-debian-sources.sh --used DEST NAME...  print what DEST holds for each NAME, the
#                                                     same way (the pin when it holds nothing)
#        fetch-debian-sources.sh --folder NAME        print the unpacked folder's name
# NAME is one of the pins below. EXPLOSIONS_SOURCE_PINS="NAME=SOURCE=VERSION:FOLDER ..." adds
# or replaces pins, and EXPLOSIONS_SOURCES_LIST=FILE (deb-src lines) stands for the machine's
# apt sources; the tests use both for a mirror of their own.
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
for extra in ${EXPLOSIONS_SOURCE_PINS:-}; do
  pins[${extra%%=*}]="${extra#*=}"
done
pin() {
  [ -n "${pins[$1]:-}" ] || {
    echo "explosions: no pinned source package named '$1' (${!pins[*]})" >&2
    exit 2
  }
  echo "${pins[$1]}"
}

# The record of what DEST holds: one line per NAME, "NAME PIN USED", both SOURCE=VERSION:FOLDER.
# recorded DEST NAME FIELD: field 2 (the pin) or 3 (what was fetched) of NAME's line, if any.
recorded() {
  [ -f "$1/fetched.stamp" ] || return 0
  awk -v name="$2" -v field="$3" '$1 == name { print $field }' "$1/fetched.stamp"
}
# record DEST NAME PIN USED: NAME's line replaced.
record() {
  { [ -f "$1/fetched.stamp" ] && awk -v name="$2" '$1 != name' "$1/fetched.stamp"; echo "$2 $3 $4"; } |
    LC_ALL=C sort >"$1/fetched.stamp.new"
  mv "$1/fetched.stamp.new" "$1/fetched.stamp"
}
# used DEST NAME: what DEST holds for NAME's current pin, or the pin when it holds nothing
# fetched for it.
used() {
  local pinned folder
  pinned="$(pin "$2")"
  folder="${pinned##*:}"
  if [ -d "$1/$folder" ] && [ "$(recorded "$1" "$2" 2)" = "$pinned" ]; then
    recorded "$1" "$2" 3
  else
    echo "$pinned"
  fi
}

case "${1:-}" in
--pins)
  shift
  entries=()
  for name in "$@"; do
    entries+=("$(pin "$name")")
  done
  echo "${entries[*]}"
  exit 0
  ;;
--used)
  [ $# -ge 3 ] || {
    echo "usage: $0 --used DEST NAME..." >&2
    exit 2
  }
  dest="$2"
  shift 2
  entries=()
  for name in "$@"; do
    entries+=("$(used "$dest" "$name")")
  done
  echo "${entries[*]}"
  exit 0
  ;;
--folder)
  entry="$(pin "${2:-}")"
  echo "${entry##*:}"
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
names=()
for name in "$@"; do
  pinned="$(pin "$name")"
  folder="${pinned##*:}"
  if [ -d "$dest/$folder" ]; then
    case "$(recorded "$dest" "$name" 2)" in
    "$pinned") continue ;;
    "")
      # Fetched before this record was kept, when only the pin itself could be fetched.
      record "$dest" "$name" "$pinned" "$pinned"
      continue
      ;;
    esac
    # Fetched for another pin with the same upstream version: fetched again, below.
  fi
  names+=("$name")
done
[ ${#names[@]} -eq 0 ] && exit 0

command -v dpkg-source >/dev/null || {
  echo "explosions: dpkg-source (dpkg-dev) is needed to unpack Debian's sources" >&2
  exit 1
}
mkdir -p "$dest/apt/lists/partial" "$dest/apt/cache/archives/partial" "$dest/apt/parts"
list="$dest/apt/sources.list"
if [ -n "${EXPLOSIONS_SOURCES_LIST:-}" ]; then
  cp "$EXPLOSIONS_SOURCES_LIST" "$list"
else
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
fi
[ -s "$list" ] || {
  echo "explosions: no apt sources found to take Debian's source packages from" >&2
  exit 1
}
apt=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$dest/apt/parts"
  -o "Dir::State::Lists=$dest/apt/lists" -o "Dir::Cache=$dest/apt/cache"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get "${apt[@]}" -q update >/dev/null

# candidates SOURCE VERSION: the versions of SOURCE worth trying for a pin of VERSION, one a
# line, best first: VERSION itself if the mirror lists it, then the mirror's other revisions
# of the same upstream version (and epoch), newest first.
candidates() {
  local listed upstream="${2%-*}"
  listed="$(apt-cache "${apt[@]}" showsrc "$1" 2>/dev/null |
    awk -v source="$1" '/^Package: / { ours = ($2 == source) } ours && /^Version: / { print $2 }' |
    LC_ALL=C sort -u)"
  grep -xF "$2" <<<"$listed" || true
  while read -r version; do
    if [ "$version" != "$2" ] && [ "${version%-*}" = "$upstream" ]; then echo "$version"; fi
  done <<<"$listed" | sort_newest_first
}
sort_newest_first() {
  local versions=() version i j
  mapfile -t versions
  # An insertion sort by dpkg's order; there are a handful at most.
  for ((i = 1; i < ${#versions[@]}; i++)); do
    version="${versions[$i]}"
    for ((j = i - 1; j >= 0; j--)); do
      dpkg --compare-versions "${versions[$j]}" lt "$version" || break
      versions[j + 1]="${versions[$j]}"
    done
    versions[j + 1]="$version"
  done
  [ ${#versions[@]} -eq 0 ] || printf '%s\n' "${versions[@]}"
}

# Each pin fetched into a folder of its own first, the first candidate the mirror delivers
# (a mirror may list a revision whose files it no longer has), then moved into DEST over what
# was there: a failed fetch leaves DEST as it was.
staging="$dest/.fetching"
# fetch_from LIST SOURCE VERSION: apt-get source of that version from the archives of LIST
# alone, into the empty staging folder, its output in staging/log.
fetch_from() {
  rm -rf "$staging"
  mkdir -p "$staging"
  (cd "$staging" && apt-get "${apt[@]}" -o "Dir::Etc::SourceList=$1" -q source "$2=$3" \
    >log 2>&1 </dev/null)
}
# fetch SOURCE VERSION: from the archive apt prefers and, where that one lists the version but
# has lost its files (a security archive a point release has moved on from), from each other
# archive of the list that may still have them.
fetch() {
  local line one="$dest/apt/one.list"
  fetch_from "$list" "$1" "$2" && return 0
  cp "$staging/log" "$dest/apt/first.log"
  while read -r line; do
    [ -n "$line" ] || continue
    printf '%s\n' "$line" >"$one"
    fetch_from "$one" "$1" "$2" && rm -f "$dest/apt/first.log" && return 0
  done <"$list"
  mv -f "$dest/apt/first.log" "$staging/log"
  return 1
}
for name in "${names[@]}"; do
  pinned="$(pin "$name")"
  source="${pinned%%=*}"
  version="${pinned#*=}"
  version="${version%:*}"
  folder="${pinned##*:}"
  used=""
  while read -r candidate; do
    [ -n "$candidate" ] || continue
    if fetch "$source" "$candidate"; then
      used="$candidate"
      break
    fi
    echo "explosions: the mirror lists $source $candidate but does not deliver it:" \
      "$(grep -m1 '^E: ' "$staging/log" || tail -1 "$staging/log")" >&2
  done < <(candidates "$source" "$version")
  [ -n "$used" ] || {
    echo "explosions: the mirror has neither $source $version nor any other revision of ${version%-*}" >&2
    rm -rf "$staging"
    exit 1
  }
  [ -d "$staging/$folder" ] || {
    echo "explosions: $source $used unpacks into another folder than $folder" >&2
    exit 1
  }
  grep -v '^Reading package lists' "$staging/log" || true
  if [ "$used" != "$version" ]; then
    echo "explosions: $source $version is gone from the mirror; using $used, the newest revision of ${version%-*} it has"
  fi
  rm -rf "${dest:?}/$folder" "$staging/log"
  # The unpacked folder and the package's files (.dsc, tarballs), over those of another revision.
  (cd "$staging" && find . -mindepth 1 -maxdepth 1 -exec mv -f -t "$dest" {} +)
  rm -rf "$staging"
  record "$dest" "$name" "$pinned" "$source=$used:$folder"
done
