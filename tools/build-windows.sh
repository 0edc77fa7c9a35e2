#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian with MinGW-w64: the engines, the
# window kivobsl.exe (plain Win32), kivobsl-cli.exe, and the tests that need no
# pseudo-terminal, linked statically so each .exe runs on its own (on Windows or
# under Wine).
# Usage: tools/build-windows.sh [build-dir] [cmake options...]   (default build-windows)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$here/build-windows}"
[ $# -gt 0 ] && shift
if ! command -v x86_64-w64-mingw32-g++-posix > /dev/null; then
  echo "x86_64-w64-mingw32-g++-posix not found: run tools/setup.sh" >&2
  exit 1
fi
# Debian ships no Qt for MinGW: the Qt window and the Qt web client stay out; the
# Win32 window and the web services' core on WinHTTP come in their place.
bash "$here/tools/build.sh" "$dir" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKIVO_BUILD_TESTS=ON -DKIVO_BUILD_GUI=OFF -DKIVO_BUILD_WEB=OFF "$@"
