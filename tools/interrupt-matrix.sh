#!/usr/bin/env bash
# Installs what is missing, builds kivobsl-sim, kivobsl-cli and the interruption
# matrix, then interrupts updates of a simulated sensor at every point in every way
# and prints how a user's re-runs recovered them (about 3 minutes on two cores with
# -j 2, on the tests' clock; --real-time, the programs as installed, about ten times
# as long).
# Options go to the matrix: e.g. -j 4, --points erase, --methods kill,silence, --json,
# --representative (the six scenarios of the test suite), --help.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/setup.sh
dir="${KIVO_BUILD_DIR:-build}"
cmake -S . -B "$dir" -DKIVO_WERROR=ON > /dev/null
cmake --build "$dir" -j"$(nproc)" --target kivo-interrupt-matrix
exec "$dir/tools/interrupt_matrix/kivo-interrupt-matrix" "$@"
