#!/usr/bin/env bash
# Regenerates the preset screenshots of the README (docs/screenshots/preset-*.png) with the
# headless runner: each preset is chosen by clicking its button before the first frame and
# flown for 120 frames (two seconds on the frame clock) at 960 x 540 pixels; then the build-mode
# shots (docs/screenshots/editor-*.png) from docs/screenshots/editor-build.events.
#   scripts/screenshots.sh            builds (scripts/build.sh), then renders
#   TESSALY_BUILD_DIR=DIR             use the program in DIR instead of build/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSALY_BUILD_DIR:-$root/build}
log=$(mktemp)
if ! TESSALY_BUILD_DIR="$build" "$root/scripts/build.sh" >"$log" 2>&1; then
  cat "$log"
  rm -f "$log"
  exit 1
fi
rm -f "$log"
out="$root/docs/screenshots"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scn"
for f in "$root"/scn/*.scn; do
  [ "$(basename "$f")" = current.scn ] || cp "$f" "$work/scn/"
done

width=960
height=540
# Button k (1 Exit, 2 Reset to D, 3 C, 4 B, 5 A) is 150 x 20 at x = 10, y = height - 25 k.
for preset in a:5 b:4 c:3 d:2; do
  name=${preset%%:*}
  k=${preset##*:}
  x=85
  y=$((height - 25 * k + 10))
  printf '1 5 %d %d 0 0\n1 7 %d %d 0 0x0200\n1 6 %d %d 0 0\n' $x $y $x $y $x $y >"$work/click.txt"
  "$build/tessaly" --base "$work" --headless --frames 120 --size "${width}x${height}" \
    --events "$work/click.txt" --screenshot "$out/preset-$name.png"
  echo "$out/preset-$name.png"
done

# Build mode: the craft of editor-build.events, then launched and burning its engine on e.
events="$root/docs/screenshots/editor-build.events"
"$build/tessaly" --base "$work" --headless --frames 26 --size "${width}x${height}" \
  --events "$events" --screenshot "$out/editor-build.png"
echo "$out/editor-build.png"
{ cat "$events"; echo "24 4 0 0 108 0"; echo "60 4 0 0 101 0"; } >"$work/launch.txt" # l, then e
"$build/tessaly" --base "$work" --headless --frames 90 --size "${width}x${height}" \
  --events "$work/launch.txt" --screenshot "$out/editor-launch.png"
echo "$out/editor-launch.png"

# Flight instruments: preset C's scripted ascent (its "Reset to C" click moved to this screen
# size) with the turned view and two zoom-outs (all at frame 1), at frame 150 (panel and key help); the same
# flight in orbit with the map at frame 900; and the plot of the whole climb.
ascent="$root/tests/app/flights/ascent_c.txt"
c_y=$((height - 25 * 3 + 10))
sed "s/^1 \([567]\) 85 1015 /1 \1 85 $c_y /" "$ascent" >"$work/ascent.txt"
{ echo "1 4 0 0 118 0"; echo "1 3 0 0 118 0"; for i in 1 2; do echo "1 4 0 0 231 0"; echo "1 3 0 0 231 0"; done; } >"$work/view.txt"
{ head -n 5 "$work/ascent.txt"; cat "$work/view.txt"; tail -n +6 "$work/ascent.txt"; } >"$work/ascent_view.txt"
"$build/tessaly" --base "$work" --headless --frames 150 --size "${width}x${height}" \
  --events "$work/ascent_view.txt" --screenshot "$out/instruments-panel.png" 2>/dev/null
echo "$out/instruments-panel.png"
{ cat "$work/ascent.txt"; echo "880 4 0 0 109 0"; echo "880 3 0 0 109 0"; } >"$work/ascent_map.txt"
"$build/tessaly" --base "$work" --headless --frames 900 --size "${width}x${height}" \
  --events "$work/ascent_map.txt" --screenshot "$out/instruments-map.png"
echo "$out/instruments-map.png"
"$build/tessaly" --base "$work" --headless --frames 3000 --events "$ascent" \
  --telemetry "$work/ascent.csv" --plot "$out/ascent-c.png"
echo "$out/ascent-c.png"
