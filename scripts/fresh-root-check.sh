#!/usr/bin/env bash
# Proves that the two commands and the packages work on a fresh Debian 12 machine: a minimal
# bookworm root (debootstrap --variant=minbase) gets a clean clone of this repository's HEAD,
# and ./demo.sh (with no display it records PNG frames) and ./test.sh run there as root in an
# empty environment. Then both Debian packages made in that root are installed with apt-get
# into another fresh copy of the root, one at a time and together: each one's footprint (the
# packages apt pulls in and the megabytes they take) is measured, the recorder runs, and after
# apt-get purge --autoremove nothing of ours may remain. Ends with a summary of times and sizes.
# Usage: scripts/fresh-root-check.sh [--no-tests | --debs FOLDER] ROOTDIR
#   ROOTDIR: where the root is made (replaced on every run). The untouched root is saved as
#            ROOTDIR.tar and later runs start from a copy of it; the install checks use
#            ROOTDIR-install, the packages are kept in ROOTDIR-debs and the output of
#            ./demo.sh in ROOTDIR-demo.log.
#   --no-tests: ./demo.sh only, no ./test.sh (which takes 40 minutes or more on two cores);
#            the packages are then made from the demo's build.
#   --debs FOLDER: only the install checks, of the packages in FOLDER (such as build/release/deb,
#            where tests/packaging/lintian.sh leaves them).
# The root takes its packages from the same Debian mirror as this machine's apt sources, and
# this machine's apt network settings, certificate authorities and name servers. Builds run
# with CMAKE_BUILD_PARALLEL_LEVEL if it is set here, the only variable handed into the root.
# Run as root; the mounts the root needs live in a mount namespace of the script's own.
# shellcheck disable=SC2016 # apt and dpkg fill in the $(...) and ${...} of their formats
set -euo pipefail
usage() {
  echo "usage: $0 [--no-tests | --debs FOLDER] ROOTDIR" >&2
  exit 2
}
[ "$(id -u)" -eq 0 ] || {
  echo "fresh-root-check: run as root (debootstrap, chroot and mount need it)" >&2
  exit 2
}
# Every mount below happens in a mount namespace of this script's own: whatever way the script
# ends, the host never keeps a mount into the root, and removing a root never reaches the
# host's /dev or /proc.
if [ -z "${EXPLOSIONS_FRESH_ROOT_NAMESPACE:-}" ]; then
  EXPLOSIONS_FRESH_ROOT_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi
run_tests=1
given_debs=""
while [[ "${1:-}" == --* ]]; do
  case "$1" in
  --no-tests) run_tests=0 ;;
  --debs)
    [ $# -ge 2 ] || usage
    given_debs="$(realpath "$2")"
    shift
    ;;
  *) usage ;;
  esac
  shift
done
[ $# -eq 1 ] || usage

repo="$(cd "$(dirname "$0")/.." && pwd)"
root="$(realpath -m "$1")"
pristine="$root.tar"
install_root="$root-install"
debs="$root-debs"
case "$root" in
/ | /bin | /boot | /dev | /etc | /home | /lib* | /proc | /root | /sbin | /sys | /tmp | /usr | /var)
  echo "fresh-root-check: $root is a folder of this machine, not a place for a root" >&2
  exit 2
  ;;
esac
summary=()
note() { # note TEXT: one line of the final summary, printed now as well
  summary+=("$1")
  echo "fresh-root-check: $1"
}
fail() {
  echo "fresh-root-check: FAIL: $*" >&2
  exit 1
}
since() { echo "$(($(date +%s) - $1)) s"; }

# --- This machine's apt sources: the Debian repositories of bookworm it uses -----------------

# One "URI SUITE COMPONENT" line per Debian repository and component this machine's apt
# sources name for bookworm, whichever format they are written in; apt reads them itself.
host_repositories() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' \
    'Identifier: Packages' | awk '$4 == "Debian" && $2 ~ /^bookworm/ { print $1, $2, $3 }' |
    LC_ALL=C sort -u
}
repositories="$(host_repositories)"
if [ -z "$repositories" ]; then
  # The origin of a repository is known once its lists have been fetched.
  apt-get update -q >/dev/null
  repositories="$(host_repositories)"
fi
[ -n "$repositories" ] || fail "this machine's apt sources name no Debian bookworm repository"
mirror="$(awk '$2 == "bookworm" { print $1; exit }' <<<"$repositories")"
[ -n "$mirror" ] || fail "this machine's apt sources have no bookworm suite: $repositories"
note "mirror: $mirror (this machine's apt sources)"

# --- Mounts, copies of the root ------------------------------------------------------------

# unmount_below DIR: every mount at or below DIR undone, the deepest first.
unmount_below() {
  local target
  awk -v dir="$1" '$2 == dir || index($2, dir "/") == 1 { print $2 }' /proc/self/mounts |
    LC_ALL=C sort -r | while read -r target; do umount -l "$target"; done
}
mounted_roots=()
cleanup() {
  local dir
  for dir in "${mounted_roots[@]}"; do unmount_below "$dir" || true; done
}
trap cleanup EXIT

# remove_root DIR: a root made here, with everything mounted into it undone first.
remove_root() {
  unmount_below "$1"
  if awk -v dir="$1" '$2 == dir || index($2, dir "/") == 1 { found = 1 } END { exit !found }' \
    /proc/self/mounts; then
    fail "something is still mounted below $1; not removing it"
  fi
  rm -rf --one-file-system "$1"
}

# fresh_copy DIR: DIR becomes a copy of the untouched root.
fresh_copy() {
  remove_root "$1"
  mkdir -p "$1"
  tar -xpf "$pristine" --numeric-owner -C "$1"
}

# prepare_root DIR: this machine's Debian repositories, its apt network settings (proxies,
# certificate and validity checks: the files that set Acquire options and run no commands),
# its certificate authorities and name servers; then /proc, /sys and /dev for the programs.
prepare_root() {
  local dir="$1" file
  rm -f "$dir"/etc/apt/sources.list.d/*
  awk '{ components[$1 " " $2] = components[$1 " " $2] " " $3 }
       END { for (key in components) print "deb " key components[key] }' \
    <<<"$repositories" | LC_ALL=C sort >"$dir/etc/apt/sources.list"
  for file in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
    [ -f "$file" ] || continue
    if grep -q 'Acquire::' "$file" && ! grep -qi 'invoke' "$file"; then
      cp "$file" "$dir/etc/apt/apt.conf.d/"
    fi
  done
  # Proxies that reach this machine's apt through its environment, for apt in the root.
  for scheme in http https; do
    file="${scheme}_proxy"
    if [ -n "${!file:-}" ]; then
      echo "Acquire::$scheme::Proxy \"${!file}\";" >>"$dir/etc/apt/apt.conf.d/90fresh-root-proxy"
    fi
  done
  # The certificate authorities as this machine has them: the system's bundle with the local
  # ones, the hashed links and the files they lead to. Installing ca-certificates in the root
  # later rebuilds them from the same files.
  mkdir -p "$dir/etc/ssl" "$dir/usr/share" "$dir/usr/local/share"
  [ -d /etc/ssl/certs ] && cp -a /etc/ssl/certs "$dir/etc/ssl/"
  [ -d /usr/share/ca-certificates ] && cp -a /usr/share/ca-certificates "$dir/usr/share/"
  [ -d /usr/local/share/ca-certificates ] && cp -a /usr/local/share/ca-certificates "$dir/usr/local/share/"
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
  mounted_roots+=("$dir")
  mount -t proc proc "$dir/proc"
  mount -t sysfs sysfs "$dir/sys"
  mount --rbind /dev "$dir/dev"
  mount --make-rslave "$dir/dev"
}

# in_root DIR COMMAND...: COMMAND as root in DIR, in an empty environment.
in_root() {
  local dir="$1"
  shift
  local environment=(HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin)
  [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] &&
    environment+=("CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL")
  chroot "$dir" /usr/bin/env -i "${environment[@]}" "$@"
}

# --- The untouched root --------------------------------------------------------------------

began="$(date +%s)"
if [ -f "$pristine" ]; then
  if [ -z "$given_debs" ]; then
    fresh_copy "$root"
    note "root: a copy of $pristine in $(since "$began")"
  fi
else
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
  remove_root "$root"
  debootstrap --variant=minbase bookworm "$root" "$mirror"
  tar -cpf "$pristine.partial" --numeric-owner -C "$root" .
  mv "$pristine.partial" "$pristine"
  note "root: debootstrap --variant=minbase bookworm in $(since "$began"), saved as $pristine"
fi

# --- ./demo.sh and ./test.sh on a clean clone, and the packages they make --------------------

if [ -n "$given_debs" ]; then
  rm -rf "$debs"
  mkdir -p "$debs"
  cp "$given_debs"/explosions_*.deb "$given_debs"/explosions-record_*.deb "$debs/" ||
    fail "no explosions_*.deb and explosions-record_*.deb in $given_debs"
  note "packages: $(cd "$debs" && echo *.deb), from $given_debs"
else
  prepare_root "$root"
  head="$(git -C "$repo" rev-parse HEAD)"
  git clone -q --no-checkout "$repo" "$root/root/explosions"
  git -C "$root/root/explosions" checkout -q --detach "$head"
  note "clone: $(git -C "$repo" log -1 --format='%h %s' "$head")"

  began="$(date +%s)"
  in_root "$root" bash -c 'cd /root/explosions && ./demo.sh' 2>&1 | tee "$root-demo.log" ||
    fail "./demo.sh failed in the fresh root (its output: $root-demo.log)"
  folder="$(tail -1 "$root-demo.log")"
  frames="$(find "$root$folder" -name 'frame-*.png' -size +0 2>/dev/null | wc -l)"
  [ "$frames" -gt 0 ] || fail "./demo.sh wrote no PNG frames (its last line: $folder)"
  note "./demo.sh: exit 0 in $(since "$began"), $frames PNG frames in $folder"

  if [ "$run_tests" = 1 ]; then
    began="$(date +%s)"
    in_root "$root" bash -c 'cd /root/explosions && ./test.sh' ||
      fail "./test.sh failed in the fresh root after $(since "$began")"
    note "./test.sh: exit 0 in $(since "$began")"
    made=/root/explosions/build/release/deb
  else
    note "./test.sh: not run (--no-tests)"
    # From the demo's build, with both programs (without a display ./demo.sh builds only the
    # recorder). The build tools ./demo.sh installed hold dpkg-shlibdeps; cpack also needs file.
    in_root "$root" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends file >/dev/null
    in_root "$root" bash -c 'cd /root/explosions && cmake --build --preset demo >/dev/null &&
      cd build/demo && cpack -G DEB -B /root/debs >/dev/null' || fail "cpack failed in the fresh root"
    made=/root/debs
  fi
  rm -rf "$debs"
  mkdir -p "$debs"
  cp "$root$made"/explosions_*.deb "$root$made"/explosions-record_*.deb "$debs/" ||
    fail "the fresh root made no packages in $made"
fi

# --- The packages in a fresh root ----------------------------------------------------------

fresh_copy "$install_root"
prepare_root "$install_root"
in_root "$install_root" apt-get update -q >/dev/null
cp "$debs"/*.deb "$install_root/tmp/"
packages_before="$(in_root "$install_root" dpkg-query -W -f '${Package}\n' | LC_ALL=C sort)"

# megabytes DIR: what the root takes on disk, less apt's downloaded packages and lists.
megabytes() {
  (cd "$1" && du -sxm --exclude=./var/cache/apt --exclude=./var/lib/apt/lists --exclude=./tmp \
    --exclude=./proc --exclude=./sys --exclude=./dev . | cut -f1)
}

# try_install LABEL PACKAGE...: PACKAGE (a file in /tmp or a name) installed with apt-get;
# notes how many packages that pulled in and the space apt announced and du measured.
try_install() {
  local label="$1" before log count announced
  shift
  before="$(megabytes "$install_root")"
  began="$(date +%s)"
  log="$(in_root "$install_root" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$@" 2>&1)" || {
    echo "$log" >&2
    fail "apt-get install $* failed"
  }
  count="$(sed -n 's/^[0-9]* upgraded, \([0-9]*\) newly installed.*/\1/p' <<<"$log")"
  download="$(sed -n 's/^Need to get \(.*\) of archives\./\1/p' <<<"$log")"
  announced="$(sed -n 's/^After this operation, \(.*\) of additional disk space will be used\./\1/p' <<<"$log")"
  note "$label: $count packages newly installed (ours included), $download to download, apt announced $announced, du $(($(megabytes "$install_root") - before)) MB, in $(since "$began")"
}

# purge_and_check LABEL: our packages purged with what they pulled in; nothing of ours may
# remain, and the root holds the same packages as before.
purge_and_check() {
  local label="$1" leftover packages_after
  began="$(date +%s)"
  in_root "$install_root" env DEBIAN_FRONTEND=noninteractive \
    apt-get purge -y -q --autoremove explosions explosions-record >/dev/null
  for package in explosions explosions-record; do
    if in_root "$install_root" dpkg -L "$package" >/dev/null 2>&1; then
      fail "$label: dpkg still lists files of $package after the purge"
    fi
  done
  leftover="$(cd "$install_root" && find . -xdev -name '*explosions*' \
    -not -path './tmp/*' -not -path './var/cache/apt/*' -not -path './var/log/*')"
  [ -z "$leftover" ] || fail "$label: left after the purge: $leftover"
  packages_after="$(in_root "$install_root" dpkg-query -W -f '${Package}\n' | LC_ALL=C sort)"
  [ "$packages_after" = "$packages_before" ] ||
    fail "$label: the purge left other packages than before: $(diff <(echo "$packages_before") <(echo "$packages_after") | grep '^[<>]' | tr '\n' ' ')"
  note "$label: purged with --autoremove in $(since "$began"); nothing of ours remains"
}

recorder_deb="$(cd "$debs" && echo explosions-record_*.deb)"
demo_deb="$(cd "$debs" && echo explosions_*.deb)"
try_install "explosions-record alone" "./tmp/$recorder_deb"
note "explosions-record --version in the root: $(in_root "$install_root" explosions-record --version)"
purge_and_check "explosions-record alone"
try_install "explosions alone" "./tmp/$demo_deb"
purge_and_check "explosions alone"
try_install "both" "./tmp/$demo_deb" "./tmp/$recorder_deb"
in_root "$install_root" explosions-record --frames 30 --press 10 --png last:/tmp/last.png >/dev/null
[ -s "$install_root/tmp/last.png" ] || fail "the installed recorder wrote no PNG"
note "both: the installed recorder wrote a $(stat -c %s "$install_root/tmp/last.png")-byte PNG"
purge_and_check "both"

echo
echo "== fresh-root-check: summary"
printf '  %s\n' "${summary[@]}"
