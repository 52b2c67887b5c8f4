#!/usr/bin/env bash
# Installs every package of scripts/packages.txt that is missing, with apt-get.
# Skips apt-get entirely when everything is present. Sourced or run from the
# repository root; exits 1 with one clear line when it cannot install.
# A line "PACKAGE if-no COMMAND" asks for PACKAGE only when COMMAND is not on the PATH:
# Debian's npm, for instance, conflicts with a Node.js build that brings its own npm.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="${1:-$here/packages.txt}"

wanted=()
while read -r line; do
  read -r pkg keyword command <<<"${line%%#*}" || true
  [ -n "${pkg:-}" ] || continue
  if [ "${keyword:-}" = if-no ] && command -v "$command" >/dev/null 2>&1; then
    continue
  fi
  wanted+=("$pkg")
done <"$list"

# One query for the whole list: a package is missing unless dpkg reports it installed.
declare -A installed=()
while read -r status pkg; do
  [ "$status" = installed ] && installed["$pkg"]=1
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "explosions: missing packages (${missing[*]}) and no way to install them: run as root or with passwordless sudo" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has never fetched the package lists; fetch them once.
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
