#!/usr/bin/env bash
# Installs what the build and the tests need, on Debian 12, only when missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  ccache                   # the builds share compiled objects between legs and runs
  libgtest-dev libgmock-dev
  libcli11-dev             # the command lines of kivobsl-cli and kivobsl-sim
  nlohmann-json3-dev       # their JSON output, and the tests' JSON reader
  srecord                  # independent TI-Text writer the tests compare against
  time                     # /usr/bin/time: the benchmarks' processor time and memory
  jq                       # the scripts read the programs' JSON with it
  lintian                  # checks the Debian packages
  qt6-base-dev             # the desktop program
  fonts-dejavu-core        # a font for the window, also on the offscreen platform
  xvfb xauth               # the desktop program's tests and screenshots
  clang libclang-rt-14-dev # the fuzz targets: clang with libFuzzer and the sanitizers' runtimes
)
if [ "${KIVO_SKIP_WINDOWS:-0}" != "1" ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix # the Windows cross build (posix threads: std::thread, std::mutex)
    googletest                 # GoogleTest's sources, compiled by the cross build
    wine64                     # runs the Windows programs and tests
    wixl                       # the Windows installer (MSI)
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
