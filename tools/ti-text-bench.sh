#!/usr/bin/env bash
# How fast kivobsl-cli reads a large TI-Text firmware file against srec_cat reading
# the same file, and how much memory the file adds: measured, not asserted.
#
# Makes a file of about 2.9 MB with srec_cat (random code from 0x10000 on and the
# sixteen vectors) and a small one (the vectors alone), then takes the processor time
# (user + system) of RUNS runs of each of
#   kivobsl-cli image --firmware FILE      (reads and converts it, prints a summary)
#   srec_cat FILE -ti_txt -o /dev/null -binary
# The small file's time is taken off the large one's, so what is compared is the time
# spent on the file's contents, not the programs' start. Prints the ratio of srec_cat's
# time to ours (the goal is at least 3) and the peak memory the large file adds to
# kivobsl-cli over the small one, against the file's size (the goal is at most 2).
#
#   bash tools/ti-text-bench.sh [RUNS]     (default 20)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
runs="${1:-20}"

bash tools/setup.sh > /dev/null
dir="${KIVO_BUILD_DIR:-build}"
cmake -S . -B "$dir" > /dev/null
cmake --build "$dir" -j"$(nproc)" --target kivobsl-cli > /dev/null
cli="$(cd "$dir" && pwd)/cli/kivobsl-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# 0x10000 to 0xFFFFF is 960 KiB of code (more than a sensor's flash holds, so the
# image's check fails and kivobsl-cli exits 1: reading it is what is measured); as
# TI-Text that is about 2.9 MB.
head -c $((0xF0000)) /dev/urandom > "$work/code.bin"
head -c 32 /dev/urandom > "$work/vectors.bin"
srec_cat "$work/code.bin" -binary -offset 0x10000 "$work/vectors.bin" -binary -offset 0xFFE0 \
  -o "$work/large.txt" -ti_txt
srec_cat "$work/vectors.bin" -binary -offset 0xFFE0 -o "$work/small.txt" -ti_txt
size=$(stat -c %s "$work/large.txt")

cpu() {  # cpu CMD...: processor seconds of $runs runs of CMD (its file named by $file)
  /usr/bin/time -f "%U %S" bash -c 'for _ in $(seq '"$runs"'); do "$@" > /dev/null || true; done' \
    bench "$@" 2>&1 > /dev/null | tail -n 1 | awk '{ printf "%.3f", $1 + $2 }'
}
peak() {  # peak CMD...: the peak resident memory of one run, in KiB
  (/usr/bin/time -f "%M" "$@" 2>&1 > /dev/null || true) | tail -n 1
}

oursLarge="$(cpu "$cli" image --firmware "$work/large.txt")"
oursSmall="$(cpu "$cli" image --firmware "$work/small.txt")"
srecLarge="$(cpu srec_cat "$work/large.txt" -ti_txt -o /dev/null -binary)"
srecSmall="$(cpu srec_cat "$work/small.txt" -ti_txt -o /dev/null -binary)"
kibLarge="$(peak "$cli" image --firmware "$work/large.txt")"
kibSmall="$(peak "$cli" image --firmware "$work/small.txt")"

echo "TI-Text file: $size bytes; $runs runs each"
echo "kivobsl-cli image --firmware: ${oursLarge} s (small file ${oursSmall} s), peak ${kibLarge} KiB (small file ${kibSmall} KiB)"
echo "srec_cat reading the file:    ${srecLarge} s (small file ${srecSmall} s)"
awk -v sl="$srecLarge" -v ss="$srecSmall" -v ol="$oursLarge" -v os="$oursSmall" 'BEGIN {
  ours = ol - os; theirs = sl - ss
  if (ours <= 0) { print "speed: too fast to measure with this many runs (give more)"; exit }
  printf "speed: srec_cat time / ours = %.2f (goal >= 3)\n", theirs / ours }'
awk -v a="$kibLarge" -v b="$kibSmall" -v z="$size" \
  'BEGIN { printf "memory the file adds: %.2f x its size (goal <= 2)\n", (a - b) * 1024 / z }'
