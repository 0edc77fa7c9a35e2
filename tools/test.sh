#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# once plainly and once under AddressSanitizer and UndefinedBehaviorSanitizer, each
# time with the whole interruption matrix; then runs every fuzz target for a short
# fixed time, so a parser that a known input now breaks shows here (tools/fuzz.sh
# runs them for longer); then the Windows leg (tools/test-windows.sh).
# KIVO_SKIP_SANITIZERS=1, KIVO_SKIP_FUZZ=1 and KIVO_SKIP_WINDOWS=1 leave a leg out.
#
# The tests run on a clock ten times faster than real time and mostly wait on the
# simulator, so the next leg's build runs beside them at the lowest priority.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/setup.sh
started=$SECONDS
times=()
took() { times+=("$(printf '%-44s %4d s' "$1" $((SECONDS - $2)))"); }

sanitizers=$([ "${KIVO_SKIP_SANITIZERS:-0}" = "1" ] && echo 0 || echo 1)
fuzz=$([ "${KIVO_SKIP_FUZZ:-0}" = "1" ] && echo 0 || echo 1)
windows=$([ "${KIVO_SKIP_WINDOWS:-0}" = "1" ] && echo 0 || echo 1)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# A build started in the background, and the wait for it: its output is shown
# only when it failed.
logs="$(mktemp -d)"
prefix="$(mktemp -d)"  # where the build is installed
sim_pid=""
background=()
cleanup() {
  local job
  for job in "${background[@]}" "$sim_pid"; do
    [ -n "$job" ] && kill "${job%%:*}" 2> /dev/null
  done
  rm -rf "$prefix" "$logs"
}
trap cleanup EXIT
start_background() {
  local log="$1"
  shift
  nice -n 19 "$@" > "$log" 2>&1 &
  background+=("$!:$log")
}
finish_background() {
  local job
  for job in "${background[@]}"; do
    if ! wait "${job%%:*}"; then
      cat "${job#*:}"
      echo "a background build failed (${job#*:})" >&2
      exit 1
    fi
  done
  background=()
}

run_tests() {
  local dir="$1"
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

# --- plain
t=$SECONDS
echo "=== build: building"
# Optimised as released; line tables are debug information enough for the tests.
bash tools/build.sh build -DKIVO_BUILD_TESTS=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
took "plain: build" "$t"
if [ "$sanitizers" = "1" ]; then
  start_background "$logs/build-sanitize.log" \
    bash tools/build.sh build-sanitize -DKIVO_BUILD_TESTS=ON -DKIVO_SANITIZE=ON
fi
t=$SECONDS
run_tests build
took "plain: tests" "$t"
t=$SECONDS
run_matrix build
took "plain: interruption matrix" "$t"

# The installed programs run from a clean prefix: what `cmake --install` copies is
# all they need (no path into the build tree).
t=$SECONDS
echo "=== build: installed into a clean prefix"
cmake --install build --prefix "$prefix" > /dev/null
"$prefix/bin/kivobsl-cli" --version
"$prefix/bin/kivobsl-cli" image > /dev/null
"$prefix/bin/kivobsl-sim" --version
for page in kivobsl-cli kivobsl-sim kivobsl; do
  test -s "$prefix/share/man/man1/$page.1.gz" || { echo "no manual page $page.1.gz" >&2; exit 1; }
done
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
# The Debian packages of this build: their contents, dependencies and lintian.
echo "=== build: the Debian packages"
bash tools/check-packages.sh build
# Every benchmark runs once, briefly, so that a broken one shows here (its figures
# are rough: the next leg builds beside it).
echo "=== build: the batch benchmark, unpaced, two sensors"
KIVO_BENCH_PACE=0 KIVO_BUILD_DIR=build bash tools/batch-bench.sh 2 | tail -n 4
echo "=== build: the TI-Text reading benchmark, three runs"
KIVO_BUILD_DIR=build bash tools/ti-text-bench.sh 3
took "plain: installed programs, packages, benchmarks" "$t"

# --- sanitizers
if [ "$sanitizers" = "1" ]; then
  t=$SECONDS
  echo "=== build-sanitize: building (begun in the background)"
  finish_background
  took "sanitizers: rest of the build" "$t"
fi
[ "$fuzz" = "1" ] && start_background "$logs/build-fuzz.log" env KIVO_FUZZ_BUILD_ONLY=1 bash tools/fuzz.sh
[ "$windows" = "1" ] && start_background "$logs/build-windows.log" bash tools/build-windows.sh build-windows
if [ "$sanitizers" = "1" ]; then
  t=$SECONDS
  run_tests build-sanitize
  took "sanitizers: tests" "$t"
  t=$SECONDS
  run_matrix build-sanitize
  took "sanitizers: interruption matrix" "$t"
fi

# --- fuzz, beside the Windows leg
t=$SECONDS
echo "=== fuzz and Windows: building (begun in the background)"
finish_background
took "fuzz and Windows: rest of the builds" "$t"
t=$SECONDS
fuzz_pid=""
if [ "$fuzz" = "1" ]; then
  nice -n 19 bash tools/fuzz.sh "${KIVO_FUZZ_SECONDS:-20}" > "$logs/fuzz-run.log" 2>&1 &
  fuzz_pid=$!
  background+=("$fuzz_pid:$logs/fuzz-run.log")
fi
if [ "$windows" = "1" ]; then
  # The Windows programs: cross-built with MinGW-w64, tested under Wine, and one
  # update of a simulated sensor through a COM port (kivobsl-sim from build/).
  bash tools/test-windows.sh build-windows build
  took "Windows: tests under Wine" "$t"
fi
if [ -n "$fuzz_pid" ]; then
  echo "=== fuzz: each target for ${KIVO_FUZZ_SECONDS:-20} s"
  status=0
  wait "$fuzz_pid" || status=$?
  background=()
  cat "$logs/fuzz-run.log"
  [ "$status" -eq 0 ] || { echo "fuzzing failed" >&2; exit 1; }
  took "fuzz: six targets (beside Windows)" "$t"
fi
took "all" "$started"
echo "=== times"
printf '%s\n' "${times[@]}"
echo "=== all tests passed"
