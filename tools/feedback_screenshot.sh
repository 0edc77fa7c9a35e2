#!/usr/bin/env bash
# Takes the README's picture of the feedback form under Xvfb: the window starts with
# kivobsl-websim standing in for the maker's web service, the Help menu opens the
# form, and a few fields are typed in. Needs a built tree (tools/build.sh build) and
# the packages xvfb, x11-apps, xdotool and imagemagick.
# Usage: tools/feedback_screenshot.sh [output folder, default docs/]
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
mkdir -p "$XDG_RUNTIME_DIR" "$work/versionfinder"
chmod 700 "$XDG_RUNTIME_DIR"

"$here/build/web/websim/kivobsl-websim" --root "$work/versionfinder" --store "$work/posts" \
  > "$work/websim.out" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/websim.out" ] && break; sleep 0.1; done
KIVOBSL_WEB_URL="$(sed -n 's/.*listening on //p' "$work/websim.out" | head -n 1)"
export KIVOBSL_WEB_URL

Xvfb :78 -screen 0 800x700x24 > /dev/null 2>&1 &
pids+=($!)
export DISPLAY=:78
sleep 1
"$here/build/app/gui/kivobsl" > "$work/gui.out" 2>&1 &
pids+=($!)
sleep 3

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

xwd -id "$form" -silent > "$work/form.xwd"
/usr/bin/convert "$work/form.xwd" "$out/feedback-form.png"
echo "wrote $out/feedback-form.png"
