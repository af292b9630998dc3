#!/usr/bin/env bash
# Builds the portable zip of the Windows build: both programs with their data
# in one folder, which runs where it is unpacked (its files beside the
# programs when that folder is writable):
#   build-windows-package.sh WINDOWS_BUILD LINUX_BUILD VERSION [OUT_DIR]
# The skins folder (layouts in both languages, default macros, pictures)
# comes from the Linux build, whose host tool draws the pictures, as for the
# installer. Writes OUT_DIR (default WINDOWS_BUILD)/pelorix-VERSION-windows-x64.zip
# and prints its path.
set -euo pipefail
win=$(realpath "$1")
linux=$(realpath "$2")
version=$3
out=$(realpath "${4:-$1}")
source_dir=$(realpath "$(dirname "$0")/..")
for f in "$win/pelorix.exe" "$win/pelorixctl.exe" "$linux/skins/main_mask.jpg" \
    "$linux/skins/INI_EN/skin_main_en.ini" "$linux/skins/INI_CN/skin_main.ini"; do
    [ -f "$f" ] || { echo "build-windows-package: no $f" >&2; exit 1; }
done

name=pelorix-$version-windows-x64
work=$win/package
stage=$work/$name
rm -rf "$work"
mkdir -p "$stage"
# The build keeps its debugging information; the zip does not need it.
for exe in pelorix pelorixctl; do
    x86_64-w64-mingw32-strip -o "$stage/$exe.exe" "$win/$exe.exe"
done
cp "$source_dir/resources/program/config.ini" "$source_dir/README.md" "$stage/"
cp "$source_dir/docs/windows.md" "$stage/README-Windows.md"
cp -r "$linux/skins" "$stage/skins"
zip="$out/$name.zip"
rm -f "$zip"
(cd "$work" && zip -qr -X "$zip" "$name")
echo "$zip"
