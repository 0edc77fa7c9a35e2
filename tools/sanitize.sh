#!/usr/bin/env bash
# The sanitizer build alone, for local use: tools/sanitize.sh [ctest arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/build.sh build-sanitize -DKIVO_BUILD_TESTS=ON -DKIVO_SANITIZE=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-sanitize && ctest -j"$(nproc)" --output-on-failure "$@"
