#!/usr/bin/env bash
# Builds the two Debian packages (Release, with the window) in build-package/ and
# checks them (tools/check-packages.sh): kivobsl, the window, and kivobsl-cli, the
# command line and the simulator, which needs no desktop library.
# Usage: tools/package.sh   (the .deb files are left in build-package/)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/setup.sh
dir=build-package
# Built as a packager builds: Release, warnings shown but not fatal.
bash tools/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKIVO_WERROR=OFF -DKIVO_BUILD_TESTS=OFF \
  -DKIVO_BUILD_GUI=ON
bash tools/check-packages.sh "$dir"
