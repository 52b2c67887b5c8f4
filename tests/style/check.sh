#!/usr/bin/env bash
# The tree's style, checked: every tracked C++ file is as clang-format (the root's
# .clang-format) writes it, and every tracked shell script passes shellcheck, following the
# helpers it sources. Run from anywhere; fails with the files and findings listed.
# Usage: tests/style/check.sh [format|shell]...  (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/../.."

# Tracked files, from git when this is a clone, else every file outside the build folders.
tracked() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z
  else
    find . -path ./build -prune -o -path '*/node_modules' -prune -o -type f -printf '%P\0'
  fi
}

check_format() {
  local files=()
  mapfile -d '' files < <(tracked | grep -zE '\.(cpp|h|inc)$')
  echo "clang-format: ${#files[@]} files"
  clang-format --dry-run --Werror "${files[@]}"
}

# Scripts by name and by their first line: *.sh, and files whose shebang names bash or sh.
check_shell() {
  local files=() file
  while IFS= read -r -d '' file; do
    if [[ "$file" == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh( |$)'; then
      files+=("$file")
    fi
  done < <(tracked | grep -zvE '\.(png|webp|ico|jsonl?|md|txt|cpp|h|inc|js|mjs|html|svg)$')
  echo "shellcheck: ${#files[@]} scripts"
  # Sourced helpers are followed from each script's own folder (their `source=` lines).
  shellcheck --external-sources --source-path=SCRIPTDIR "${files[@]}"
}

checks=("$@")
[ ${#checks[@]} -gt 0 ] || checks=(format shell)
for check in "${checks[@]}"; do
  case "$check" in
  format) check_format ;;
  shell) check_shell ;;
  *)
    echo "unknown check: $check (format, shell)" >&2
    exit 2
    ;;
  esac
done
