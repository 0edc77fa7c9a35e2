#!/usr/bin/env bash
# Configures and builds one tree with warnings as errors (our development and CI builds).
# Usage: tools/build.sh <build-dir> [cmake options...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
shift
# ccache keeps compiled objects between runs and between checkouts in other folders
# (paths below the source folder are hashed as relative ones).
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
fi
cmake -S "$here" -B "$dir" -DKIVO_WERROR=ON "${launcher[@]}" "$@" > /dev/null
cmake --build "$dir" -j"$(nproc)"
