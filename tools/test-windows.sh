#!/usr/bin/env bash
# The Windows leg: cross-builds the Windows programs (tools/build-windows.sh), runs
# the test programs as .exe files under Wine (the window's tests update a sensor
# that a native kivobsl-sim plays on COM6 and ask a native kivobsl-websim for the
# newer version), installs the MSI, updates another simulated sensor on COM5 with
# the installed kivobsl-cli.exe, runs its check-version against kivobsl-websim, and
# removes the MSI again. Wine carries each COM port on a simulator's
# pseudo-terminal. Exits non-zero on any failure.
# Usage: tools/test-windows.sh [windows-build-dir] [native-build-dir]
#   (defaults build-windows and build; kivobsl-sim and kivobsl-websim are built there
#   when missing)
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
if [ ! -x "$native/sim/kivobsl-sim" ] || [ ! -x "$native/web/websim/kivobsl-websim" ]; then
  echo "=== windows: building kivobsl-sim and kivobsl-websim (native)"
  cmake -S "$here" -B "$native" -DKIVO_WERROR=ON > /dev/null
  cmake --build "$native" -j"$(nproc)" --target kivobsl-sim kivobsl-websim
fi

work="$(mktemp -d)"
sim_pids=()
cleanup() {
  for pid in "${sim_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  # The prefix's server was started to stay: it is ended here, before its folder goes.
  WINEPREFIX="$work/prefix" "$(dirname "$wine")/wineserver" -k 2> /dev/null || true
  WINEPREFIX="$work/prefix" "$(dirname "$wine")/wineserver" -w 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh prefix, quiet, and no display.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
unset WAYLAND_DISPLAY
echo "=== windows: making a Wine prefix"
"$wine" wineboot -i > "$work/wineboot.log" 2>&1 || {
  cat "$work/wineboot.log" >&2
  exit 1
}

# The window tests need no display: Wine's null graphics driver carries them. The
# desktop process of the prefix reads it when it starts, so the prefix starts again.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f > /dev/null 2>&1
"$(dirname "$wine")/wineserver" -k 2> /dev/null || true
"$(dirname "$wine")/wineserver" -w 2> /dev/null || true
# The prefix's server runs from here on with its output in a file of its own: when it
# is ended it lists every object it still holds, thousands of lines that would
# otherwise bury this leg's own report.
"$(dirname "$wine")/wineserver" -p > "$work/wineserver.log" 2>&1

# start_sim NAME COMn ARGS...: kivobsl-sim on a pseudo-terminal that Wine opens as COMn.
start_sim() {
  local name="$1" com="$2"
  shift 2
  "$native/sim/kivobsl-sim" --link "$work/$name" --state-file "$work/$name.json" "$@" \
    > "$work/$name.out" 2> "$work/$name.err" &
  sim_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/$name.out" ] && break
    sleep 0.1
  done
  local pts
  pts="$(readlink -f "$work/$name" || true)"
  if [ -z "$pts" ] || [ ! -e "$pts" ]; then
    echo "kivobsl-sim did not come up:" >&2
    cat "$work/$name.err" >&2
    exit 1
  fi
  # Wine opens COMn through the device its dosdevices link names.
  ln -sfn "$pts" "$WINEPREFIX/dosdevices/${com,,}"
}
# sim_state NAME PID: the simulator writes its sensor's state to NAME.json.
sim_state() {
  rm -f "$work/$1.json"
  kill -USR1 "$2"
  for _ in $(seq 100); do
    [ -s "$work/$1.json" ] && break
    sleep 0.1
  done
}

# The window's own update goes to this sensor on COM6.
start_sim window COM6 --sensor-version 105 --updated-version 107 --address 5 --sn W55 \
  --cal1 "1 2 3"
window_sim=${sim_pids[-1]}
export KIVO_WINDOW_TEST_PORT=COM6
# ... and its newer-version check to the stand-in web service, which offers 1.08.
mkdir -p "$work/versionfinder"
printf '1.08 https://www.derivod.example/Brenta22Setup.exe\r\n' \
  > "$work/versionfinder/Brenta22-Firmware.txt"
winepath_of() {  # winepath_of PATH: the Windows name of a file of this machine
  echo "Z:${1//\//\\}"
}
start_websim() {  # start_websim NAME OPTIONS...: the service's address in $websim_url
  local name="$1"
  shift
  "$native/web/websim/kivobsl-websim" --root "$work/versionfinder" "$@" > "$work/$name.out" 2>&1 &
  sim_pids+=($!)
  for _ in $(seq 100); do
    grep -q "listening on" "$work/$name.out" 2> /dev/null && break
    sleep 0.1
  done
  websim_url="$(sed -n 's/.*listening on //p' "$work/$name.out" | head -n 1)"
}
start_websim websim --store "$work/posts"
export KIVO_WINDOW_TEST_WEB_URL="$websim_url"
export KIVO_WINDOW_TEST_WEB_STORE="$(winepath_of "$work/posts")"
# The feedback form's failures: a service that stores a post and closes without an
# answer, and one that sits on its answer.
start_websim dropping --store "$work/dropped" --drop-posts
export KIVO_WINDOW_TEST_DROPPING_URL="$websim_url"
export KIVO_WINDOW_TEST_DROPPING_STORE="$(winepath_of "$work/dropped")"
start_websim slow --store "$work/slow" --post-delay 20000
export KIVO_WINDOW_TEST_SLOW_URL="$websim_url"
export KIVO_WINDOW_TEST_SLOW_STORE="$(winepath_of "$work/slow")"

passed=0
failed=0
failed_logs=()
echo "=== windows: testing the .exe test programs under Wine"
for exe in "$win"/tests/*.exe; do
  name="$(basename "$exe")"
  status=0
  (cd "$work" && timeout 600 "$wine" "$exe" > "$work/$name.log" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    echo "$name: $(grep -E '^\[  PASSED  \]' "$work/$name.log" || echo passed)"
    passed=$((passed + 1))
  else
    cat "$work/$name.log"
    echo "$name: FAILED (exit $status)"
    failed=$((failed + 1))
    failed_logs+=("$work/$name.log")
  fi
done

json_is() {  # json_is FILTER FILE: the JSON in FILE makes the jq FILTER true
  jq -e "$1" "$2" > /dev/null
}
e2e_ok=1
check() {  # check WHAT CONDITION...: reports and remembers a failed condition
  local what="$1"
  shift
  if ! "$@"; then
    echo "end to end: $what: FAILED"
    e2e_ok=0
  fi
}

# What the window's update left in its sensor.
sim_state window "$window_sim"
echo "window's sensor: $(cat "$work/window.json" 2> /dev/null || true)"
for want in '.firmwareIntact == true' '.version == 107' '.restarts == 1' \
  '.loaderState == "not running"' '.address == "5"' '.sn == "W55"' '.calibration == "1 2 3"'; do
  check "window's sensor state $want" json_is "$want" "$work/window.json"
done

# --- the installer: installed, the installed programs used, removed again ---
echo "=== windows: installing the MSI"
msi="$(bash "$here/tools/package-windows.sh" "$win" "$work/package" | tail -n 1)"
installed="$WINEPREFIX/drive_c/Program Files/KivoBSL"
"$wine" msiexec /i "$(winepath_of "$msi")" /qn || true
check "installed kivobsl.exe" test -f "$installed/kivobsl.exe"
check "installed kivobsl-cli.exe" test -f "$installed/kivobsl-cli.exe"
check "Start-menu shortcut" test -n "$(find "$WINEPREFIX/drive_c" -name 'KivoBSL Firmware Updater.lnk')"
version="$(cd "$work" && "$wine" "$installed/kivobsl-cli.exe" --version 2> /dev/null | tr -d '\r')"
check "installed kivobsl-cli.exe --version (\"$version\")" test "$version" = "kivobsl-cli 1.0"
cli="$installed/kivobsl-cli.exe"
[ -f "$cli" ] || cli="$win/cli/kivobsl-cli.exe"

# --- end to end: the installed kivobsl-cli.exe updates a simulated sensor on COM5 ---
echo "=== windows: kivobsl-cli.exe update through COM5 (kivobsl-sim's line)"
start_sim line COM5 --sensor-type 93 --sensor-version 105 --updated-version 107 --address 3 \
  --sn A77 --cal1 "9 8 7" --cal2 "6 5" --cal3 4.5
sim_pid=${sim_pids[-1]}

data="Z:${work//\//\\}\\data"
status=0
(cd "$work" && timeout 300 "$wine" "$cli" update --port COM5 --target 93 \
  --data-dir "$data" --json --yes > "$work/update.json" 2> "$work/update.err") || status=$?
cat "$work/update.err"
cat "$work/update.json"
check "exit status 0 (was $status)" test "$status" -eq 0
check "result 1" json_is '.result == 1' "$work/update.json"
check "outcome updated" json_is '.outcome == "updated"' "$work/update.json"

sim_state line "$sim_pid"
echo "sensor: $(cat "$work/line.json" 2> /dev/null || true)"
for want in '.firmwareIntact == true' '.version == 107' '.restarts == 1' \
  '.loaderState == "not running"' '.address == "3"' '.sn == "A77"' '.calibration == "9 8 7"' \
  '.calibration2 == "6 5"' '.calibrationXO == "4.5"' '.type == 93'; do
  check "sensor state $want" json_is "$want" "$work/line.json"
done
check "the capture archived" test -n "$(find "$work/data/archive" -name '*.settings.txt' 2> /dev/null)"
check "no unfinished capture" test -z "$(find "$work/data/unfinished" -name '*.settings.txt' 2> /dev/null)"

# The same port by its device path, and the port list, as a Windows user names them.
status=0
(cd "$work" && timeout 120 "$wine" "$cli" settings read --port '\\.\COM5' \
  --data-dir "$data" --json > "$work/read.json" 2> "$work/read.err") || status=$?
check "settings read through \\\\.\\COM5 (status $status)" test "$status" -eq 0
check "settings read gives the serial number" json_is '.settings.sn == "A77"' "$work/read.json"


# --- check-version over WinHTTP against the native stand-in web service ---
echo "=== windows: kivobsl-cli.exe check-version against kivobsl-websim"
check_version() {  # check_version WANTED-STATUS ERROR-TEXT ARGS...
  local want="$1" text="$2" status=0
  shift 2
  (cd "$work" && timeout 120 "$wine" "$cli" check-version --json "$@" > "$work/cv.json" \
    2> "$work/cv.err") || status=$?
  check "check-version $* exits $want (was $status: $(tr -d '\r' < "$work/cv.err"))" \
    test "$status" -eq "$want"
  if [ -n "$text" ]; then check "check-version $* says \"$text\"" grep -q "$text" "$work/cv.err"; fi
}
websim_url="$KIVO_WINDOW_TEST_WEB_URL"
check_version 3 "" --web-url "$websim_url"
check "check-version reads the web version" json_is '.webVersion == 108 and .newer == true' \
  "$work/cv.json"
# The service named by the registry value, as the window's settings would hold it.
"$wine" reg add 'HKCU\Software\Vazavad Devices, Inc\KivoBSL' /v WebServiceUrl /d "$websim_url" \
  /f > /dev/null 2>&1
check_version 3 ""
start_websim trickling --trickle 200
check_version 1 "within 1.5 seconds" --web-url "$websim_url" --timeout 1.5
start_websim endless --endless
check_version 1 "was too long" --web-url "$websim_url"
check_version 1 "Connection refused" --web-url "http://127.0.0.1:9"

echo "=== windows: removing the installed programs"
"$wine" msiexec /x "$(winepath_of "$msi")" /qn || true
check "nothing left in Program Files" test ! -e "$installed"
check "no Start-menu shortcut left" test -z "$(find "$WINEPREFIX/drive_c" -name 'KivoBSL Firmware Updater.lnk')"

if [ "$e2e_ok" = 1 ]; then
  passed=$((passed + 1))
  echo "end to end: passed"
else
  failed=$((failed + 1))
  cat "$work/line.err" "$work/window.err"
fi
# What failed once more at the end, where a short tail of this leg's output shows it.
for log in "${failed_logs[@]}"; do
  echo "=== windows: what failed in $(basename "$log" .log)"
  if grep -q 'Failure$' "$log"; then
    grep -A 10 'Failure$' "$log" | head -n 60
    grep -E '^\[  FAILED  \] [A-Za-z]' "$log" || true
  else
    tail -n 20 "$log"  # ended without a test's failure: a crash or the time-out
  fi
done
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
