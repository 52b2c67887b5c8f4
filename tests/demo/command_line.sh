#!/usr/bin/env bash
# The demo's command line, with no display at all: --help and --version answer and exit 0
# without opening a window (it would fail here with exit code 1), anything else is one line
# on standard error and exit code 2, and output that cannot be written is exit code 1.
# Usage: command_line.sh EXPLOSIONS
set -euo pipefail
demo="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# arguments ; exit code ; what standard output's first line begins with ; standard error
cases=(
  "--help;0;Usage: explosions [--help | --version];"
  "--version;0;explosions 0;"
  "--version --help;0;explosions 0;"
  "--help --help;0;Usage: explosions ;"
  "--bogus;2;;explosions: unknown option --bogus (explosions --help lists them)"
  "--help --fullscreen=1;2;;explosions: unknown option --fullscreen (explosions --help lists them)"
  "-platform xcb;2;;explosions: unknown option -platform (explosions --help lists them)"
  "picture.png;2;;explosions: 'picture.png' is not an option; the demo takes no files"
)
for c in "${cases[@]}"; do
  IFS=';' read -r arguments code first err <<<"$c"
  read -r -a args <<<"$arguments"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u EXPLOSIONS_REPORT \
    timeout 10 "$demo" "${args[@]}" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  [ "$status" = "$code" ] || fail "$arguments: exit code $status, not $code ($(cat "$work/err.txt"))"
  line="$(head -n 1 "$work/out.txt")"
  if [ -n "$first" ]; then
    [[ "$line" == "$first"* ]] || fail "$arguments: standard output begins '$line'"
  else
    [ ! -s "$work/out.txt" ] || fail "$arguments: printed '$(cat "$work/out.txt")'"
  fi
  [ "$(cat "$work/err.txt")" = "$err" ] || fail "$arguments: standard error '$(cat "$work/err.txt")'"
done

# --help lists what the manual page and the README promise.
env -u DISPLAY "$demo" --help >"$work/help.txt"
for word in EXPLOSIONS_REPORT "Exit status" --version; do
  grep -q -- "$word" "$work/help.txt" || fail "--help does not mention $word"
done

# Standard output that takes nothing: exit code 1, never 0.
for arguments in --help --version; do
  status=0
  env -u DISPLAY "$demo" $arguments >/dev/full 2>/dev/null || status=$?
  [ "$status" = 1 ] || fail "$arguments to a full disk: exit code $status, not 1"
done

[ "$failures" = 0 ] || exit 1
echo "PASS: the demo's command line"
