#!/usr/bin/env bash
# How much longer a batch update takes than one sensor's update, measured, not asserted.
# Starts eight simulated sensors (kivobsl-sim) on lines paced at the real baud rate,
# updates the first one alone, then all eight with one batch, and prints the batch's
# wall time divided by the single update's (the goal is at most 1.1), and the processor
# time the updater and the simulators used against the wall time.
#
#   bash tools/batch-bench.sh [SENSORS]     (default 8; about five minutes at 9600 baud)
#   KIVO_BENCH_PACE=0 ...                   unpaced lines, for a quick look
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
sensors="${1:-8}"
pace=(--pace)
[ "${KIVO_BENCH_PACE:-1}" = "0" ] && pace=()

bash tools/setup.sh
dir="${KIVO_BUILD_DIR:-build}"
cmake -S . -B "$dir" > /dev/null
cmake --build "$dir" -j"$(nproc)" --target kivobsl-sim kivobsl-cli > /dev/null
sim="$dir/sim/kivobsl-sim"
cli="$dir/cli/kivobsl-cli"

work="$(mktemp -d)"
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Processor time (user + system, in clock ticks) a process has used so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
sim_ticks() {
  local total=0
  for pid in "${sims[@]}"; do total=$((total + $(ticks "$pid"))); done
  echo "$total"
}
hz="$(getconf CLK_TCK)"

ports=()
for n in $(seq 1 "$sensors"); do
  XDG_RUNTIME_DIR="$work" "$sim" --link "$work/line$n" --name "bench$n" "${pace[@]}" \
    --sensor-version 105 --updated-version 107 --address "$((n % 10))" --sn "BENCH-$n" \
    --cal1 "1.0$n 0.5 0.25" --cal2 "1 $n" > "$work/sim$n.out" &
  sims+=("$!")
  ports+=(--port "$work/line$n")
done
for n in $(seq 1 "$sensors"); do
  for _ in $(seq 100); do [ -s "$work/sim$n.out" ] && break; sleep 0.1; done
done

# Wall, user and system seconds of a command and the processes it waited for.
TIMEFORMAT='%R %U %S'
measure() {
  local times
  { times="$( { time "$@" > "$work/out.json" 2> "$work/err.txt"; } 2>&1 )"; } || true
  echo "$times"
}

echo "== one sensor alone (${pace[*]:-unpaced})"
read -r wall1 user1 sys1 < <(measure "$cli" update --port "$work/line1" \
  --data-dir "$work/data" --yes --json)
jq -e '.outcome == "updated"' "$work/out.json" > /dev/null || { cat "$work/err.txt"; exit 1; }
echo "wall ${wall1} s, updater CPU $(echo "$user1 $sys1" | awk '{ printf "%.2f", $1 + $2 }') s"

echo "== all ${sensors} sensors in one batch"
before="$(sim_ticks)"
read -r wallN userN sysN < <(measure "$cli" update "${ports[@]}" --data-dir "$work/data" \
  --yes --json)
after="$(sim_ticks)"
status="$(jq -r '.status' "$work/out.json" 2> /dev/null || true)"
updated="$(jq '[.ports[] | select(.outcome == "updated")] | length' "$work/out.json" 2> /dev/null || true)"
slowest="$(jq '[.ports[].elapsed] | max' "$work/out.json" 2> /dev/null || true)"
tail -n "$((sensors + 4))" "$work/err.txt"
echo "wall ${wallN} s, batch status ${status:-?}, ${updated} of ${sensors} updated," \
  "slowest port ${slowest:-?} s"

awk -v w1="$wall1" -v wn="$wallN" -v u="$userN" -v s="$sysN" -v simt="$((after - before))" \
  -v hz="$hz" -v n="$sensors" 'BEGIN {
  cpu = u + s; simcpu = simt / hz
  printf "\nbatch wall / single wall: %.3f  (goal: at most 1.1)\n", wn / w1
  printf "updater CPU: %.2f s over %.1f s wall = %.1f%% of one core (%.2f s per sensor)\n",
    cpu, wn, 100 * cpu / wn, cpu / n
  printf "simulators CPU: %.2f s over %.1f s wall = %.1f%% of one core\n",
    simcpu, wn, 100 * simcpu / wn
}'
[ "${status:-1}" = "0" ]
