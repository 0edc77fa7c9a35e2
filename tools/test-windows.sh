#!/usr/bin/env bash
# The Windows leg: cross-builds the Windows programs (tools/build-windows.sh), runs
# the engines' portable tests as .exe files under Wine, then updates a sensor that
# kivobsl-sim (the native simulator) plays, with kivobsl-cli.exe, through a COM
# port that Wine carries on the simulator's pseudo-terminal. Exits non-zero on any
# failure.
# Usage: tools/test-windows.sh [windows-build-dir] [native-build-dir]
#   (defaults build-windows and build; kivobsl-sim is built there when missing)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# Absolute, since the tests run from a folder of their own.
win="$(realpath -m "${1:-$here/build-windows}")"
native="$(realpath -m "${2:-$here/build}")"

wine="$(command -v wine64 || command -v wine || true)"
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "wine64 not found: run tools/setup.sh" >&2
  exit 1
fi

echo "=== windows: building"
bash "$here/tools/build-windows.sh" "$win"
if [ ! -x "$native/sim/kivobsl-sim" ]; then
  echo "=== windows: building kivobsl-sim (native)"
  cmake -S "$here" -B "$native" -DKIVO_WERROR=ON > /dev/null
  cmake --build "$native" -j"$(nproc)" --target kivobsl-sim
fi

work="$(mktemp -d)"
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2> /dev/null || true; fi
  # The prefix's wineserver ends when its last program does; make sure of it.
  WINEPREFIX="$work/prefix" "$(dirname "$wine")/wineserver" -k 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh prefix, quiet, and no window: console programs need no display.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
unset WAYLAND_DISPLAY
echo "=== windows: making a Wine prefix"
"$wine" wineboot -i > "$work/wineboot.log" 2>&1 || {
  cat "$work/wineboot.log" >&2
  exit 1
}

passed=0
failed=0
echo "=== windows: testing the .exe test programs under Wine"
for exe in "$win"/tests/*.exe; do
  name="$(basename "$exe")"
  if (cd "$work" && timeout 600 "$wine" "$exe" > "$work/$name.log" 2>&1); then
    echo "$name: $(grep -E '^\[  PASSED  \]' "$work/$name.log" || echo passed)"
    passed=$((passed + 1))
  else
    cat "$work/$name.log"
    echo "$name: FAILED"
    failed=$((failed + 1))
  fi
done

# --- end to end: kivobsl-cli.exe updates a simulated sensor on COM5 ---
echo "=== windows: kivobsl-cli.exe update through COM5 (kivobsl-sim's line)"
e2e_ok=1
json_is() {  # json_is FILTER FILE: the JSON in FILE makes the jq FILTER true
  jq -e "$1" "$2" > /dev/null
}
check() {  # check WHAT CONDITION...: reports and remembers a failed condition
  local what="$1"
  shift
  if ! "$@"; then
    echo "end to end: $what: FAILED"
    e2e_ok=0
  fi
}
"$native/sim/kivobsl-sim" --link "$work/line" --state-file "$work/state.json" \
  --sensor-type 93 --sensor-version 105 --updated-version 107 --address 3 --sn A77 \
  --cal1 "9 8 7" --cal2 "6 5" --cal3 4.5 > "$work/sim.out" 2> "$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.1
done
pts="$(readlink -f "$work/line" || true)"
if [ -z "$pts" ] || [ ! -e "$pts" ]; then
  echo "kivobsl-sim did not come up:" >&2
  cat "$work/sim.err" >&2
  exit 1
fi
# Wine opens COMn through the device its dosdevices link names.
ln -sfn "$pts" "$WINEPREFIX/dosdevices/com5"

data="Z:${work//\//\\}\\data"
status=0
(cd "$work" && timeout 300 "$wine" "$win/cli/kivobsl-cli.exe" update --port COM5 --target 93 \
  --data-dir "$data" --json --yes > "$work/update.json" 2> "$work/update.err") || status=$?
cat "$work/update.err"
cat "$work/update.json"
check "exit status 0 (was $status)" test "$status" -eq 0
check "result 1" json_is '.result == 1' "$work/update.json"
check "outcome updated" json_is '.outcome == "updated"' "$work/update.json"

rm -f "$work/state.json"
kill -USR1 "$sim_pid"
for _ in $(seq 100); do
  [ -s "$work/state.json" ] && break
  sleep 0.1
done
echo "sensor: $(cat "$work/state.json" 2> /dev/null || true)"
for want in '.firmwareIntact == true' '.version == 107' '.restarts == 1' \
  '.loaderState == "not running"' '.address == "3"' '.sn == "A77"' '.calibration == "9 8 7"' \
  '.calibration2 == "6 5"' '.calibrationXO == "4.5"' '.type == 93'; do
  check "sensor state $want" json_is "$want" "$work/state.json"
done
check "the capture archived" test -n "$(find "$work/data/archive" -name '*.settings.txt' 2> /dev/null)"
check "no unfinished capture" test -z "$(find "$work/data/unfinished" -name '*.settings.txt' 2> /dev/null)"

# The same port by its device path, and the port list, as a Windows user names them.
status=0
(cd "$work" && timeout 120 "$wine" "$win/cli/kivobsl-cli.exe" settings read --port '\\.\COM5' \
  --data-dir "$data" --json > "$work/read.json" 2> "$work/read.err") || status=$?
check "settings read through \\\\.\\COM5 (status $status)" test "$status" -eq 0
check "settings read gives the serial number" json_is '.settings.sn == "A77"' "$work/read.json"

kill "$sim_pid" 2> /dev/null || true
wait "$sim_pid" 2> /dev/null || true
sim_pid=

if [ "$e2e_ok" = 1 ]; then
  passed=$((passed + 1))
  echo "end to end: passed"
else
  failed=$((failed + 1))
  cat "$work/sim.err"
fi
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
