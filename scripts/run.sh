#!/usr/bin/env bash
# Installs what is missing, builds Tessaly and starts the sandbox. Arguments go to the program.
# With no display (no DISPLAY set) it says so, flies the default scene headless for ten
# simulated seconds and prints the path of the screenshot it wrote.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exe="$root/build/tessaly"
if [ ! -x "$exe" ]; then
  echo "Tessaly was built, but the program itself is not there yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
  shot="$root/build/first-look.png"
  echo "No display (DISPLAY is not set): running the default scene headless for 10 simulated seconds."
  "$exe" --headless --frames 500 --screenshot "$shot" "$@"
  echo "Screenshot: $shot"
  exit 0
fi
exec "$exe" "$@"
