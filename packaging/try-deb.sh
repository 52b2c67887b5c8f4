#!/usr/bin/env bash
# Installs the built packages into a clean Debian 12 root with apt-get and runs both programs
# there: the recorder writes a frame, and the demo opens its window on an X server of the
# host (its socket is bound into the root) until a close request ends it.
# Usage: packaging/try-deb.sh ROOT DEB... [DISPLAY X11_PROBE]
#   ROOT: a bookworm root made for the purpose, e.g. debootstrap --variant=minbase bookworm ROOT
#   DEB: explosions-record_*.deb and, for the demo, explosions_*.deb (cpack -G DEB makes both)
#   DISPLAY: an X display of the host for the demo (skipped without one)
#   X11_PROBE: the test helper that sends the close request (build/release/tests/support/x11/x11_probe)
# Run as root. The root is changed (the package and its dependencies are installed).
set -euo pipefail
root="$(realpath "$1")"
shift
debs=()
while [ $# -gt 0 ] && [[ "$1" == *.deb ]]; do
  debs+=("$(realpath "$1")")
  shift
done
display="${1:-}"
probe="${2:-}"
[ ${#debs[@]} -gt 0 ] || {
  echo "usage: $0 ROOT DEB... [DISPLAY X11_PROBE]" >&2
  exit 2
}
[ -x "$root/usr/bin/apt-get" ] || {
  echo "try-deb: $root is not a Debian root" >&2
  exit 2
}
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" || true; done
}
trap cleanup EXIT
bind() {
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mounted+=("$root$1")
}
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
bind /dev
[ -n "$display" ] && bind /tmp/.X11-unix
cp /etc/resolv.conf "$root/etc/resolv.conf"
names=()
for deb in "${debs[@]}"; do
  cp "$deb" "$root/tmp/"
  names+=("./tmp/$(basename "$deb")")
done
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${names[@]}"
in_root explosions-record --version
in_root explosions-record --frames 30 --press 10 --png last:/tmp/last.png
in_root test -s /tmp/last.png
echo "try-deb: the recorder wrote $(in_root stat -c %s /tmp/last.png) bytes of PNG"

if [ -n "$display" ] && [ -n "$probe" ]; then
  in_root env DISPLAY="$display" QT_QPA_PLATFORM=xcb explosions &
  demo=$!
  window=""
  for _ in $(seq 100); do
    window="$(DISPLAY="$display" xdotool search --onlyvisible --name '^(fps|SPF): ' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || {
    kill "$demo" || true
    echo "try-deb: the installed demo showed no window" >&2
    exit 1
  }
  echo "try-deb: the installed demo's window: $(DISPLAY="$display" xdotool getwindowname "$window")"
  if [ -n "${TRY_DEB_SCREENSHOT:-}" ]; then
    DISPLAY="$display" import -window root "$TRY_DEB_SCREENSHOT" || true
  fi
  DISPLAY="$display" "$probe" close "$window"
  status=0
  wait "$demo" || status=$?
  echo "try-deb: the installed demo ended with exit code $status"
  [ "$status" = 0 ]
fi
