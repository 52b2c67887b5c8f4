#!/usr/bin/env bash
# The Windows zip: scripts/package-windows.sh run twice must give the same bytes, and the zip
# must hold exactly the two programs, README.txt and LICENSE.txt below explosions/, every
# entry dated the release date (midnight) of the top CMakeLists.txt; both texts with Windows
# line ends, the README with the recorder's options and no placeholder left, the licence word
# for word; and in both programs a version resource whose numbers and strings carry
# project()'s version, the program's own name and LICENSE's holder.
# Usage: tests/packaging/windows_zip.sh   (after the windows build; Wine runs the recorder)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
zip=build/windows/explosions-windows.zip
version="$(sed -n 's/^project(explosions VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)"
release_date="$(sed -n 's/^set(EXPLOSIONS_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)"
holder="$(sed -n 's/^Copyright (c) [0-9, -]* //p' LICENSE)"

scripts/package-windows.sh >/dev/null
cp "$zip" "$work/first.zip"
scripts/package-windows.sh >/dev/null
[ "$(sha256sum <"$zip")" = "$(sha256sum <"$work/first.zip")" ] ||
  fail "two packings of the same build differ: $(cmp "$zip" "$work/first.zip" || true)"

# Names and dates: zipinfo -T prints each entry's time as yyyymmdd.hhmmss.
expected="explosions/ explosions/LICENSE.txt explosions/README.txt explosions/explosions-record.exe explosions/explosions.exe"
names="$(zipinfo -1 "$zip" | LC_ALL=C sort | tr '\n' ' ')"
[ "$names" = "$expected " ] || fail "the zip holds '$names', not '$expected'"
dates="$(TZ=UTC zipinfo -T -l "$zip" | awk '$NF ~ /^explosions\// { print $(NF - 1) }' | sort -u)"
[ "$dates" = "${release_date//-/}.000000" ] ||
  fail "entries dated $(tr '\n' ' ' <<<"$dates"), not $release_date"

unzip -q "$zip" -d "$work"
stage="$work/explosions"
for text in README.txt LICENSE.txt; do
  [ -s "$stage/$text" ] || fail "$text is empty"
  bare="$(grep -c -v $'\r$' "$stage/$text" || true)"
  [ "$bare" = 0 ] || fail "$text: $bare lines end without CR LF"
done
diff <(tr -d '\r' <"$stage/LICENSE.txt") LICENSE >/dev/null || fail "LICENSE.txt is not LICENSE"
readme="$(tr -d '\r' <"$stage/README.txt")"
grep -q '@[A-Z_]*@' <<<"$readme" && fail "README.txt keeps a placeholder: $(grep '@[A-Z_]*@' <<<"$readme")"
for option in --frames --press --png --webp --trace --version; do
  grep -q -- "^ *$option" <<<"$readme" || fail "README.txt lists no $option option"
done
grep -qF "explosions $version for Windows, released $release_date" <<<"$readme" ||
  fail "README.txt does not name version $version and date $release_date"

# The version resource (type 16) of each program, read with icoutils' wrestool and parsed.
for program in explosions explosions-record; do
  wrestool -x -R --type=16 "$stage/$program.exe" >"$work/$program.version"
  [ -s "$work/$program.version" ] || fail "$program.exe has no version resource"
  python3 - "$work/$program.version" "$program" "$version" "$holder" <<'EOF' || fail "$program.exe: the version resource above is wrong"
import struct
import sys

path, program, version, holder = sys.argv[1:]
data = open(path, "rb").read()


def align(offset):
    return (offset + 3) & ~3


def text_at(offset, end):
    """A UTF-16 string ending in a zero character, and the offset after it."""
    stop = offset
    while stop + 1 < end and data[stop : stop + 2] != b"\0\0":
        stop += 2
    return data[offset:stop].decode("utf-16-le"), stop + 2


def node(offset):
    """One block of the resource: key, value (text or bytes), children."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key, position = text_at(offset + 6, end)
    position = align(position)
    if kind == 1:
        value = text_at(position, end)[0] if value_length else ""
        position += value_length * 2
    else:
        value = data[position : position + value_length]
        position += value_length
    children = []
    position = align(position)
    while position < end:
        child, position = node(position)
        children.append(child)
        position = align(position)
    return (key, value, children), end


(key, fixed, blocks), _ = node(0)
problems = []
if key != "VS_VERSION_INFO":
    problems.append(f"root block {key!r}")
signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
numbers = [int(n) for n in version.split(".")] + [0] * (4 - len(version.split(".")))
packed = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
if signature != 0xFEEF04BD:
    problems.append(f"fixed information signature {signature:#x}")
if (file_ms, file_ls) != packed or (product_ms, product_ls) != packed:
    problems.append(f"numbers {file_ms:#x},{file_ls:#x} / {product_ms:#x},{product_ls:#x}, not {version}")
strings = {}
for block_key, _, tables in blocks:
    if block_key == "StringFileInfo":
        for _, _, values in tables:
            strings.update({name: value for name, value, _ in values})
expected = {
    "FileVersion": version,
    "ProductVersion": version,
    "ProductName": "explosions",
    "InternalName": program,
    "OriginalFilename": program + ".exe",
    "CompanyName": holder,
}
for name, value in expected.items():
    if strings.get(name) != value:
        problems.append(f"{name} {strings.get(name)!r}, not {value!r}")
if holder not in strings.get("LegalCopyright", ""):
    problems.append(f"LegalCopyright {strings.get('LegalCopyright')!r} without {holder!r}")
if not strings.get("FileDescription", "").startswith(program + ":"):
    problems.append(f"FileDescription {strings.get('FileDescription')!r}")
for problem in problems:
    print(f"{program}.exe: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
done
echo "windows zip: the same bytes twice, dated $release_date, texts and version resources as expected"
