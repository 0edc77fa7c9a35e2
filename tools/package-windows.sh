#!/usr/bin/env bash
# Builds the Windows installer, an MSI made with msitools' wixl, from the cross build
# (tools/build-windows.sh): kivobsl.exe and kivobsl-cli.exe in Program Files\KivoBSL,
# a Start-menu shortcut, the icon and the version. Prints the MSI's path.
# Usage: tools/package-windows.sh [windows-build-dir] [output-dir]
#   (defaults build-windows and build-windows/package)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
win="$(realpath -m "${1:-$here/build-windows}")"
out="$(realpath -m "${2:-$win/package}")"
if ! command -v wixl > /dev/null; then
  echo "wixl not found: run tools/setup.sh" >&2
  exit 1
fi
bash "$here/tools/build-windows.sh" "$win" > /dev/null
version="$(sed -n 's/^project(KivoBSL VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
# wixl takes the files from beside the source it reads: the programs stripped (the
# build keeps its symbols) and the icon.
rm -rf "$out/files"
mkdir -p "$out/files"
for exe in app/win32/kivobsl.exe cli/kivobsl-cli.exe; do
  x86_64-w64-mingw32-strip -o "$out/files/$(basename "$exe")" "$win/$exe"
done
cp "$here/app/win32/kivobsl.ico" "$out/files/"
sed -e "s|@KIVO_MSI_VERSION@|$version.0.0|" "$here/packaging/windows/kivobsl.wxs.in" \
  > "$out/kivobsl.wxs"
(cd "$out" && wixl --arch x64 -o "kivobsl-$version-x64.msi" kivobsl.wxs)
echo "$out/kivobsl-$version-x64.msi"
