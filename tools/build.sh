#!/usr/bin/env bash
# Configures and builds one tree with warnings as errors (our development and CI builds).
# Usage: tools/build.sh <build-dir> [cmake options...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
shift
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$dir" -DKIVO_WERROR=ON "${launcher[@]}" "$@" > /dev/null
cmake --build "$dir" -j"$(nproc)"
