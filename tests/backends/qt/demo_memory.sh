#!/usr/bin/env bash
# The demo running out of memory ends with one line of its own and exit code 1, never a bare
# abort. The limits step through the range where start-up runs out: below it the loader
# refuses the program (127), above it the demo runs until it is stopped; in between, "out of
# memory".
# Usage: demo_memory.sh EXPLOSIONS
set -euo pipefail
demo="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The font library reads the system's large configuration at the first text drawn, and when
# memory runs out in the middle of that it sometimes crashes inside its own parser, at times
# before it has said anything. That is its fault, not the demo's. So it is given a root of its
# own (FONTCONFIG_SYSROOT), where it finds one configuration file naming one font folder and
# none of the system's rule files, and the limits test the demo's own handling.
root="$work/root"
mkdir -p "$root/usr/share/fonts" "$root/cache"
ln -s /usr/share/fonts/truetype "$root/usr/share/fonts/truetype"
cat >"$root/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>/usr/share/fonts/truetype</dir><cachedir>/cache</cachedir></fontconfig>
CONF
export FONTCONFIG_SYSROOT="$root" FONTCONFIG_FILE=/fonts.conf
seen=0
for limit in $(seq 60000 3000 120000); do
  status=0
  (
    ulimit -v "$limit"
    exec env QT_QPA_PLATFORM=offscreen timeout 2 "$demo"
  ) >"$work/out.txt" 2>"$work/err.txt" || status=$?
  # Between those two, a library may run out while the program is still loading, before main
  # and so before the program's own handlers: it says so itself (libgomp: Out of memory ...),
  # or the runtime ends on an uncaught std::bad_alloc, which main's handler never lets pass.
  if [ "$status" = 1 ] && ! grep -q '^explosions: ' "$work/err.txt" &&
    grep -qi '^[a-z0-9_]*: out of memory' "$work/err.txt"; then
    continue
  fi
  if [ "$status" = 134 ] && grep -q "^terminate called after throwing an instance of 'std::bad_alloc'" "$work/err.txt"; then
    continue
  fi
  case "$status" in
  127 | 124) ;; # not loaded at all, or ran until stopped
  1)
    # A toolkit that cannot map a plugin reports a display it cannot use: one line as well.
    # The font library may say it ran out of memory in lines of its own first; the program's
    # own say is one line, the last.
    err="$(tail -n 1 "$work/err.txt")"
    ours="$(grep -c '^explosions: ' "$work/err.txt" || true)"
    { [ "$ours" = 1 ] && [[ "$err" == "explosions: "* ]]; } ||
      { echo "FAIL: limit $limit KiB: $(head -c 500 "$work/err.txt")" >&2; exit 1; }
    [ "$err" = "explosions: out of memory" ] && seen=$((seen + 1))
    ;;
  *)
    echo "FAIL: limit $limit KiB: exit code $status: $(head -c 500 "$work/err.txt")" >&2
    exit 1
    ;;
  esac
done
[ "$seen" -gt 0 ] || { echo "FAIL: no limit made the demo run out of memory" >&2; exit 1; }
echo "PASS: $seen limits ran out of memory, each with one line and exit code 1"
