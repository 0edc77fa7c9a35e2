#!/usr/bin/env bash
# Takes the README's pictures of the window under Xvfb: at start-up and during an
# update of a simulated sensor (window-start.png, window-updating.png), and the
# feedback form with kivobsl-websim standing in for the maker's web service
# (feedback-form.png). Needs a built tree (tools/build.sh build) and the packages
# xvfb, x11-apps, xdotool and imagemagick.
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

# A fresh user for each scene: its own runtime, settings and data folders.
fresh_user() {
  local home="$work/$1"
  export XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Vazavad Devices, Inc"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Starts an X server of the given size on the given display, then the window.
start_window() {
  Xvfb ":$1" -screen 0 "$2x24" > /dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$1"
  sleep 1
  "$here/build/app/gui/kivobsl" > "$work/gui-$1.out" 2>&1 &
  pids+=($!)
  sleep 3
}

# Writes `picture` from an X window dump of `window` (the whole screen, trimmed, for "root").
shot() {
  local window="$1" picture="$2"
  if [ "$window" = root ]; then
    xwd -root -silent > "$work/shot.xwd"
    /usr/bin/convert "$work/shot.xwd" -trim "$out/$picture"
  else
    xwd -id "$window" -silent > "$work/shot.xwd"
    /usr/bin/convert "$work/shot.xwd" "$out/$picture"
  fi
  echo "wrote $out/$picture"
}

# --- The window before and during an update of a simulated sensor.
fresh_user update
"$here/build/sim/kivobsl-sim" --name bench --link "$work/line" --sensor-version 105 \
  --updated-version 107 --sn 0451-22 > "$work/sim.out" &
pids+=($!)
sleep 0.5
# Preselect the simulator's line, as a saved port choice would.
printf '[General]\nCommPort=%s\n' "$XDG_RUNTIME_DIR/kivobsl-sim/bench" \
  > "$XDG_CONFIG_HOME/Vazavad Devices, Inc/KivoBSL.conf"
start_window 77 640x480
shot root window-start.png
window="$(xdotool search --sync --onlyvisible --class kivobsl | head -n 1)"
# Click Start (no window manager runs, so the pointer does it).
xdotool mousemove --window "$window" 300 258 click 1
sleep 5
shot root window-updating.png

# --- The feedback form, opened from the Help menu, with a few fields typed in.
fresh_user feedback
mkdir -p "$work/versionfinder"
"$here/build/web/websim/kivobsl-websim" --root "$work/versionfinder" --store "$work/posts" \
  > "$work/websim.out" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/websim.out" ] && break; sleep 0.1; done
KIVOBSL_WEB_URL="$(sed -n 's/.*listening on //p' "$work/websim.out" | head -n 1)"
export KIVOBSL_WEB_URL
start_window 78 800x700
window="$(xdotool search --sync --onlyvisible --class kivobsl | head -n 1)"
xdotool windowfocus --sync "$window"
# Help, then its second item, "Send Feedback to Derivod...".
xdotool key alt+h
sleep 0.5
xdotool key Down Return
form="$(xdotool search --sync --onlyvisible --name 'Send Feedback to Derivod' | head -n 1)"
xdotool windowfocus --sync "$form"
sleep 0.5
xdotool type --delay 20 'Ann Lee'
xdotool key Tab
xdotool type --delay 20 'Field Instruments Co'
xdotool key Tab
xdotool type --delay 20 'ann.lee@fieldco.example'
xdotool key Tab Tab Down Down Tab Tab
xdotool type --delay 20 'The update stopped at 40 % twice; the sensor still answers.'
sleep 0.5
shot "$form" feedback-form.png
