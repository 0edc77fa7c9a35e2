#!/usr/bin/env bash
# Takes the README's pictures of the window under Xvfb: at start-up and during an
# update of a simulated sensor (window-start.png, window-updating.png), and the
# feedback form with kivobsl-websim standing in for the maker's web service
# (feedback-form.png); then the Windows window, kivobsl.exe under Wine in a virtual
# desktop, at start-up and during an update (windows-start.png,
# windows-updating.png), and its feedback form (windows-feedback.png). Needs built trees (tools/build.sh build,
# tools/build-windows.sh) and the packages xvfb, x11-apps, xdotool, imagemagick and
# wine64.
# Usage: tools/screenshots.sh [output folder, default docs/]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/docs}"
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -d "$work/prefix" ]; then WINEPREFIX="$work/prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null || true; fi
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

# --- The Windows window under Wine: Wine draws the frame in its virtual desktop.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
Xvfb :79 -screen 0 800x600x24 > /dev/null 2>&1 &
pids+=($!)
export DISPLAY=:79
sleep 1
"$wine" wineboot -i > /dev/null 2>&1
# The simulator's line is COM6; the window finds it by probing and preselects it.
key='HKCU\Software\Vazavad Devices, Inc\KivoBSL'
"$wine" reg add "$key" /v FindAllComms /t REG_DWORD /d 1 /f > /dev/null 2>&1
"$wine" reg add "$key" /v CommPort /d COM6 /f > /dev/null 2>&1
"$here/build/sim/kivobsl-sim" --link "$work/winline" --sensor-version 105 \
  --updated-version 107 --sn 0451-22 > "$work/winsim.out" &
pids+=($!)
sleep 0.5
ln -sfn "$(readlink -f "$work/winline")" "$WINEPREFIX/dosdevices/com6"
"$wine" explorer /desktop=shot,480x360 "$here/build-windows/app/win32/kivobsl.exe" \
  > "$work/winegui.out" 2>&1 &
pids+=($!)
sleep 6
shot root windows-start.png
# Start, where the layout puts it in the centred window of the 480 x 360 desktop.
xdotool mousemove 367 307 click 1
sleep 5
shot root windows-updating.png

# --- The Windows feedback form, in a desktop of its own that it fits in, asking the
# same kivobsl-websim as the Linux form (Wine passes KIVOBSL_WEB_URL on).
"$wine" explorer /desktop=form,640x600 "$here/build-windows/app/win32/kivobsl.exe" \
  > "$work/winegui-form.out" 2>&1 &
pids+=($!)
sleep 6
desktop="$(xdotool search --name 'form - Wine desktop' | head -n 1)"
xdotool windowfocus --sync "$desktop"
# Help, then its second item, "Send Feedback to Derivod...".
xdotool key alt+h
sleep 0.5
xdotool key Down Return
sleep 3
xdotool type --delay 20 'Ann Lee'
xdotool key Tab
xdotool type --delay 20 'Field Instruments Co'
xdotool key Tab
xdotool type --delay 20 'ann.lee@fieldco.example'
xdotool key Tab Tab Down Down Tab Tab
xdotool type --delay 20 'The update stopped at 40 % twice; the sensor still answers.'
sleep 0.5
shot root windows-feedback.png
