#!/usr/bin/env bash
# Builds the Windows installer (an .msi) with wixl from the Windows build's
# programs and the Linux build's skins folder (its pictures are drawn by a
# host tool):
#   build-windows-installer.sh WINDOWS_BUILD LINUX_BUILD VERSION [OUT_DIR]
# Writes OUT_DIR (default WINDOWS_BUILD)/pelorix-VERSION-windows-x64.msi and
# prints its path.
set -euo pipefail
win=$(realpath "$1")
linux=$(realpath "$2")
version=$3
out=$(realpath "${4:-$1}")
source_dir=$(realpath "$(dirname "$0")/..")
for f in "$win/pelorix.exe" "$win/pelorixctl.exe" "$linux/skins/main_mask.jpg"; do
    [ -f "$f" ] || { echo "build-windows-installer: no $f" >&2; exit 1; }
done

work=$out/installer-$version
stage=$work/stage
rm -rf "$work"
mkdir -p "$stage/bin" "$stage/share/pelorix"
# The build keeps its debugging information; the installed programs do not need it.
for exe in pelorix pelorixctl; do
    x86_64-w64-mingw32-strip -o "$stage/bin/$exe.exe" "$win/$exe.exe"
done
data=$stage/share/pelorix
cp "$source_dir/resources/program/config.ini" "$source_dir/README.md" "$data/"
cp "$source_dir/docs/windows.md" "$data/README-Windows.md"
cp -r "$linux/skins" "$data/skins"

# One component per data file, each found again by its path on an upgrade.
find "$data" -type f | sort |
    wixl-heat -p "$data/" --directory-ref DATADIR --var var.Data --component-group DataFiles \
        >"$work/data.wxs"
msi=$out/pelorix-$version-windows-x64.msi
# wixl takes the files' sources relative to the current folder only.
(cd "$work" && wixl --arch x64 -D Version="$version" -D Stage=stage -D Data=stage/share/pelorix \
    -o "$msi" "$source_dir/resources/windows/pelorix.wxs" data.wxs)
# The login start only when asked for (AUTOSTART=1, or ADDLOCAL=LoginStart):
# a feature condition, which wixl does not write itself. A feature, not a
# component condition: an uninstall removes every installed feature whatever
# the properties then, and an upgrade keeps the user's choice.
# wixl puts every action it has no place for after InstallFinalize, Before
# and After aside: an upgrade removes the older version right after
# InstallValidate, before any file of this one is installed, and the close
# of a running window comes right after CostFinalize, which sets BINDIR.
msibuild "$msi" \
    -q "CREATE TABLE \`Condition\` (\`Feature_\` CHAR(38) NOT NULL, \`Level\` SHORT NOT NULL, \`Condition\` CHAR(255) PRIMARY KEY \`Feature_\`, \`Level\`)" \
    -q "INSERT INTO \`Condition\` (\`Feature_\`, \`Level\`, \`Condition\`) VALUES ('LoginStart', 1, 'AUTOSTART = \"1\"')" \
    -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1401 WHERE \`Action\` = 'RemoveExistingProducts'" \
    -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1001 WHERE \`Action\` = 'FindInstalledPelorix'" \
    -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1002 WHERE \`Action\` = 'ClosePelorix'"
echo "$msi"
