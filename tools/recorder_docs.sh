#!/usr/bin/env bash
# The recorder's options and exit codes in the README and in its manual page, made from the
# program's own option table: the text between the marker lines "recorder options: begin"
# and "recorder options: end" is what `explosions-record --help-markdown` (README) or
# `--help-man` (manual page) prints.
# Usage: recorder_docs.sh [--check] RECORDER README MANUAL_PAGE
# Without --check it rewrites both blocks in place; with --check it changes nothing and fails,
# showing the difference, when either block is not what the program prints.
set -euo pipefail
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
[ $# = 3 ] || {
  echo "usage: $0 [--check] RECORDER README MANUAL_PAGE" >&2
  exit 2
}
recorder="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# splice FILE BLOCK OUT: FILE with the lines between its two marker lines replaced by BLOCK.
splice() {
  local begins ends
  begins="$(grep -c 'recorder options: begin' "$1" || true)"
  ends="$(grep -c 'recorder options: end' "$1" || true)"
  if [ "$begins" != 1 ] || [ "$ends" != 1 ]; then
    echo "$1: needs one 'recorder options: begin' line and one 'recorder options: end' line" >&2
    exit 1
  fi
  awk -v block="$2" '
    /recorder options: end/ { skipping = 0 }
    !skipping { print }
    /recorder options: begin/ {
      while ((getline line < block) > 0) print line
      skipping = 1
    }' "$1" >"$3"
}

status=0
for pair in "$2:--help-markdown" "$3:--help-man"; do
  file="${pair%:*}"
  "$recorder" "${pair##*:}" >"$work/block"
  splice "$file" "$work/block" "$work/new"
  if [ "$check" = 1 ]; then
    if ! diff -u "$file" "$work/new"; then
      echo "$file: the recorder's options differ from the program's; run tools/recorder_docs.sh" >&2
      status=1
    fi
  elif ! cmp -s "$file" "$work/new"; then
    cat "$work/new" >"$file"
    echo "rewrote $file"
  fi
done
exit "$status"
