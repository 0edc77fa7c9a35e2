#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# once plainly and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# then runs every fuzz target for a short fixed time, so a parser that a known
# input now breaks shows here (tools/fuzz.sh runs them for longer); then the
# Windows leg (tools/test-windows.sh). KIVO_SKIP_SANITIZERS=1, KIVO_SKIP_FUZZ=1 and
# KIVO_SKIP_WINDOWS=1 leave a leg out.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/setup.sh

run_suite() {
  local dir="$1"
  shift
  echo "=== $dir: building"
  bash tools/build.sh "$dir" "$@"
  echo "=== $dir: testing"
  (cd "$dir" && ctest -j"$(nproc)" --output-on-failure --timeout 600)
}

# The whole interruption matrix on a build's programs (on the tests' clock): every
# point in every way. Its figures are printed; a run that claims success without the
# new firmware and every setting, lost settings, an unreached point, or a scenario
# that re-runs no longer recover fails the leg (the whole table is printed then).
run_matrix() {
  local dir="$1"
  echo "=== $dir: the interruption matrix, every point in every way"
  local report="$dir/interrupt-matrix.txt"
  local status=0
  "$dir/tools/interrupt_matrix/kivo-interrupt-matrix" -j "$(nproc)" --check-recovery \
    > "$report" 2> "$dir/interrupt-matrix.progress.txt" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$report"
    echo "the interruption matrix failed (exit $status)" >&2
    return 1
  fi
  sed -n '/^scenarios run/,$p' "$report"
}

SECONDS=0
run_suite build -DKIVO_BUILD_TESTS=ON
echo "=== build: built and tested in $SECONDS s"
SECONDS=0
run_matrix build
echo "=== build: the matrix took $SECONDS s"

# The installed programs run from a clean prefix: what `cmake --install` copies is
# all they need (no path into the build tree).
echo "=== build: installed into a clean prefix"
prefix="$(mktemp -d)"
sim_pid=""
trap '[ -z "$sim_pid" ] || kill "$sim_pid" 2> /dev/null; rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" > /dev/null
"$prefix/bin/kivobsl-cli" --version
"$prefix/bin/kivobsl-cli" image > /dev/null
"$prefix/bin/kivobsl-sim" --version
# One whole update on real time through the installed programs: the waits real
# sensors need are the ones the tests' clock shortens everywhere else.
echo "=== build: one update on real time through the installed programs"
XDG_RUNTIME_DIR="$prefix" "$prefix/bin/kivobsl-sim" --sensor-version 105 --updated-version 107 \
  > "$prefix/sim.out" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$prefix/sim.out" ] && break; sleep 0.1; done
XDG_RUNTIME_DIR="$prefix" "$prefix/bin/kivobsl-cli" update --port "$(head -n 1 "$prefix/sim.out")" \
  --data-dir "$prefix/data" 2>&1 | tail -n 2
kill "$sim_pid"
wait "$sim_pid" || true
sim_pid=""
for page in kivobsl-cli kivobsl-sim kivobsl; do
  test -s "$prefix/share/man/man1/$page.1.gz" || { echo "no manual page $page.1.gz" >&2; exit 1; }
done
# The Debian packages of this build: their contents, dependencies and lintian.
echo "=== build: the Debian packages"
bash tools/check-packages.sh build
# Every benchmark runs once, briefly, so that a broken one shows here.
echo "=== build: the batch benchmark, unpaced, two sensors"
KIVO_BENCH_PACE=0 KIVO_BUILD_DIR=build bash tools/batch-bench.sh 2 | tail -n 4
echo "=== build: the TI-Text reading benchmark, three runs"
KIVO_BUILD_DIR=build bash tools/ti-text-bench.sh 3
if [ "${KIVO_SKIP_SANITIZERS:-0}" != "1" ]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  run_suite build-sanitize -DKIVO_BUILD_TESTS=ON -DKIVO_SANITIZE=ON
fi
if [ "${KIVO_SKIP_FUZZ:-0}" != "1" ]; then
  bash tools/fuzz.sh "${KIVO_FUZZ_SECONDS:-20}"
fi
if [ "${KIVO_SKIP_WINDOWS:-0}" != "1" ]; then
  # The Windows programs: cross-built with MinGW-w64, tested under Wine, and one
  # update of a simulated sensor through a COM port (kivobsl-sim from build/).
  bash tools/test-windows.sh build-windows build
fi
echo "=== all tests passed"
