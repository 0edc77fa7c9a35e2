#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job: a complete
# firmware update of a simulated sensor (kivobsl-sim) with the headless front end
# (kivobsl-cli), then shows that the sensor holds the new firmware intact and its
# original address, serial number and calibrations.
#
# KIVO_DEMO_PACE=1 paces the simulated line at the real baud rate (about two minutes).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/setup.sh
bash tools/build.sh build -DKIVO_BUILD_TESTS=OFF

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== The firmware built into this program"
./build/cli/kivobsl-cli image
echo

pace=()
[ "${KIVO_DEMO_PACE:-0}" = "1" ] && pace=(--pace)
echo "== Starting the simulated Pravik with a Brenta 22 sensor on its SDI-12 bus"
./build/sim/kivobsl-sim --link "$work/line" --name demo --state-file "$work/sensor.json" \
  --sensor-version 105 --updated-version 107 --address 3 --sn 0451-22 \
  --cal1 "1.0213 0.4988 0.2501" --cal2 "1 1.512 2.487" "${pace[@]}" > "$work/sim.out" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
echo "line: $(head -n 1 "$work/sim.out")"

sensor_state() {
  rm -f "$work/sensor.json"
  kill -USR1 "$sim_pid"
  for _ in $(seq 50); do [ -s "$work/sensor.json" ] && break; sleep 0.1; done
  cat "$work/sensor.json"
}
echo "sensor before: $(sensor_state)"
echo

echo "== Updating with kivobsl-cli"
status=0
./build/cli/kivobsl-cli update --port "$work/line" --data-dir "$work/data" --json \
  > "$work/result.json" || status=$?
echo "result: $(cat "$work/result.json")"
echo

after="$(sensor_state)"
echo "sensor after:  $after"
check() {
  if grep -q "$1" <<<"$after"; then echo "  ok: $2"; else echo "  FAILED: $2"; status=1; fi
}
check '"firmwareIntact": true' "the new firmware passes its self-check"
check '"version": 107' "the sensor runs version 1.07"
check '"address": "3"' "address 3 restored"
check '"sn": "0451-22"' "serial number restored"
check '"calibration": "1.0213 0.4988 0.2501"' "first calibration restored"
check '"calibration2": "1 1.512 2.487"' "second calibration restored"
if ls "$work/data/unfinished/"*.settings.txt >/dev/null 2>&1; then
  echo "  FAILED: no capture should be left unfinished after a successful run"; status=1
else
  echo "  ok: no capture left unfinished"
fi
if ls "$work/data/archive/"*.settings.txt >/dev/null 2>&1; then
  echo "  ok: the capture is archived: $(ls "$work/data/archive/")"
else
  echo "  FAILED: the capture should be in the archive"; status=1
fi
exit "$status"
