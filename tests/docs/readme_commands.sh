#!/usr/bin/env bash
# Runs the README's example commands as a reader would, after ./demo.sh and ./test.sh have
# built what they use, so that the README cannot drift from the program.
#
# Every ```sh block of README.md but the first (the two commands themselves) is run with bash
# from the repository root, with errexit and pipefail, in an empty scratch TMPDIR that is
# removed afterwards. A block right after the line
#   <!-- not run by the README check: REASON -->
# is only read: its syntax is checked, and every command it starts with a path (scripts/...,
# tools/..., build/...) must exist and be executable. The reason says why it is not run (it
# serves forever, installs into the system, takes hours).
# Usage: tests/docs/readme_commands.sh [README]
set -euo pipefail
cd "$(dirname "$0")/../.."
readme="${1:-README.md}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Splits the README into numbered block files: run-N.sh or read-N.sh.
awk -v dir="$scratch" '
  /^<!-- not run by the README check: .*-->$/ { skip = 1; next }
  /^```sh$/ { inside = 1; n++; file = sprintf("%s/%s-%02d.sh", dir, (skip ? "read" : "run"), n); skip = 0; next }
  inside && /^```$/ { inside = 0; close(file); next }
  inside { print > file; next }
  NF { skip = 0 }
' "$readme"

failed=0
ran=0
for block in "$scratch"/*.sh; do
  [ -e "$block" ] || continue
  name="$(basename "$block" .sh)"
  [ "${name#*-}" = 01 ] && continue # ./demo.sh and ./test.sh: this check runs inside them
  if ! bash -n "$block"; then
    echo "README check: block ${name#*-} is not valid shell" >&2
    failed=1
    continue
  fi
  if [ "${name%%-*}" = read ]; then
    while read -r first _; do
      case "$first" in
      scripts/* | tools/* | build/* | tests/* | bench/* | packaging/*)
        if [ ! -x "$first" ]; then
          echo "README check: block ${name#*-} names $first, which is not an executable file" >&2
          failed=1
        fi
        ;;
      esac
    done <"$block"
    continue
  fi
  echo "== README block ${name#*-}"
  sed 's/^/   /' "$block"
  work="$scratch/tmp-${name#*-}"
  mkdir -p "$work"
  if ! TMPDIR="$work" bash -euo pipefail "$block" >"$work.log" 2>&1; then
    echo "README check: block ${name#*-} failed:" >&2
    sed 's/^/   /' "$work.log" >&2
    failed=1
  fi
  ran=$((ran + 1))
done
[ "$failed" = 0 ] || exit 1
echo "README check: $ran blocks ran as written"
