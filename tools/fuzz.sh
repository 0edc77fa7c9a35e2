#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each, one after the other, for the given
# number of seconds (default 60). Each starts from its committed seed corpus in
# tests/fuzz/corpus/<target>; what it learns is kept in <build>/corpus/<target>
# for the next run, and findings (the inputs that crashed) in <build>/findings/<target>.
# Ends with a line per target (executions, coverage, findings) and fails when any
# target had a finding.
#
#   tools/fuzz.sh [seconds] [target...]
#   KIVO_FUZZ_BUILD=dir       build folder (default build-fuzz)
#   KIVO_FUZZ_FLAGS="..."     more libFuzzer flags, e.g. "-max_len=4096"
#   KIVO_FUZZ_BUILD_ONLY=1    build the targets and stop
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
build="${KIVO_FUZZ_BUILD:-$here/build-fuzz}"
seeds="$here/tests/fuzz/corpus"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$seeds"/*/; do targets+=("$(basename "$d")"); done
fi

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DKIVO_FUZZ=ON \
  -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_GUI=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target kivo_fuzzers
[ "${KIVO_FUZZ_BUILD_ONLY:-0}" = "1" ] && exit 0

summary=()
failed=0
for target in "${targets[@]}"; do
  program="$build/tests/fuzz/$target"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "=== $target: ${seconds} s"
  status=0
  # shellcheck disable=SC2086
  "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    ${KIVO_FUZZ_FLAGS:-} "$corpus" "$seeds/$target" > "$log" 2>&1 || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  found="$(find "$findings" -type f | wc -l)"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    grep -m1 -A20 "ERROR:\|check failed\|runtime error" "$log" || tail -20 "$log"
  fi
  summary+=("$(printf '%-22s %6s s  %10s execs  cov %5s  ft %6s  corpus %5s  findings %s' \
    "$target" "$seconds" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
    "$(find "$corpus" -type f | wc -l)" "$found")")
done

echo "=== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
