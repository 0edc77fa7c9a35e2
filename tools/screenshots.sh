#!/usr/bin/env bash
# Takes the README's two screenshots of the window under Xvfb: at start-up, and
# during an update of a simulated sensor. Needs a built tree (tools/build.sh build)
# and the packages xvfb, x11-apps, xdotool and imagemagick.
# Usage: tools/screenshots.sh [output folder, default docs/]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/docs}"
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Vazavad Devices, Inc"
chmod 700 "$XDG_RUNTIME_DIR"

"$here/build/sim/kivobsl-sim" --name bench --link "$work/line" --sensor-version 105 \
  --updated-version 107 --sn 0451-22 > "$work/sim.out" &
pids+=($!)
sleep 0.5
# Preselect the simulator's line, as a saved port choice would.
printf '[General]\nCommPort=%s\n' "$XDG_RUNTIME_DIR/kivobsl-sim/bench" \
  > "$XDG_CONFIG_HOME/Vazavad Devices, Inc/KivoBSL.conf"

Xvfb :77 -screen 0 640x480x24 > /dev/null 2>&1 &
pids+=($!)
export DISPLAY=:77
sleep 1
"$here/build/app/gui/kivobsl" > "$work/gui.out" 2>&1 &
pids+=($!)
sleep 3

shot() {
  xwd -root -silent > "$work/shot.xwd"
  /usr/bin/convert "$work/shot.xwd" -trim "$out/$1"
  echo "wrote $out/$1"
}
shot window-start.png
window="$(xdotool search --sync --onlyvisible --class kivobsl | head -n 1)"
# Click Start (no window manager runs, so the pointer does it).
xdotool mousemove --window "$window" 300 258 click 1
sleep 5
shot window-updating.png
