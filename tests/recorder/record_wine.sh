#!/usr/bin/env bash
# The same frames on Linux and on Windows: the Linux recorder and the Windows one (under Wine)
# run the same scripts of presses and write the same trace, PNG files, particle list and
# animated WebP, byte for byte. The scripts cover the pinned golden session, the millisecond
# clocks wrapping at 2^32 mid-run, presses in bursts and at a fixed rhythm, the trace on
# standard output (no line ends rewritten) and paths with characters outside ASCII.
# Usage: record_wine.sh LINUX_RECORDER WINDOWS_RECORDER_EXE
# Wine's prefix comes from WINEPREFIX (made on first use); a running wineserver is reused.
set -euo pipefail
linux="$1"
windows="$2"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scripts=(
  # The golden session (tests/recorder/golden/trace.jsonl).
  "--frames 400 --press 1 --press 3x2 --press 40 --press 41 --press 90 --png-every 50:%03d.png"
  # Both millisecond clocks wrap at 2^32 about 300 ms in; short frames, bursts and a rhythm.
  "--frames 130 --start-ms 4294967000 --frame-ms 7 --press 5 --press 75x2 --press-every 50
   --png-every 10:frame-%03d.png --webp 1-40:presses.webp --particles 100:particles.jsonl"
  # Many explosions at once, the particle list at its longest.
  "--frames 60 --press 2x40 --press 30x25 --png last:last.png --particles 60:particles.jsonl"
)
n=0
for script in "${scripts[@]}"; do
  n=$((n + 1))
  # The words of the script, whatever lines and spaces part them.
  read -r -d '' -a options <<<"$script" || true
  mkdir -p "$work/linux-$n" "$work/windows-$n/ünïcødé-€"
  (cd "$work/linux-$n" && "$linux" "${options[@]}" --trace - >trace.jsonl) ||
    fail "script $n: the Linux recorder failed"
  # The Windows run writes its files below a folder whose name is not ASCII, then they are
  # moved up for the comparison.
  (cd "$work/windows-$n/ünïcødé-€" && wine "$windows" "${options[@]}" --trace - >trace.jsonl) ||
    fail "script $n: the Windows recorder failed"
  mv "$work/windows-$n/ünïcødé-€"/* "$work/windows-$n/"
  rmdir "$work/windows-$n/ünïcødé-€"
  files="$(cd "$work/linux-$n" && ls)"
  [ "$files" = "$(cd "$work/windows-$n" && ls)" ] ||
    fail "script $n: different files: $(cd "$work/windows-$n" && printf '%s ' *)"
  for f in $files; do
    cmp -s "$work/linux-$n/$f" "$work/windows-$n/$f" ||
      fail "script $n: $f differs: $(cmp "$work/linux-$n/$f" "$work/windows-$n/$f" 2>&1 | head -1)"
  done
  echo "script $n: $(echo "$files" | wc -l) files identical ($(wc -l <"$work/linux-$n/trace.jsonl") frames)"
done
# The golden session's hashes are the pinned ones as well.
sed -E 's/,"nodes":[0-9]+,"title":"[^"]*"//' "$work/windows-1/trace.jsonl" |
  cmp -s - "$(dirname "${BASH_SOURCE[0]}")/golden/trace.jsonl" ||
  fail "the golden session's trace differs from tests/recorder/golden/trace.jsonl"
echo "PASS: the Windows recorder writes the Linux recorder's files, byte for byte"
