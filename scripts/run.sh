#!/usr/bin/env bash
# Installs what is missing, builds Tessaly and starts the sandbox. Arguments go to the program.
# With no display (no DISPLAY set) it says so, flies the default scene headless for 600 frames
# (10 simulated seconds: six steps of 1/360 s a frame), writes a screenshot and prints its
# path; the saved state is neither read nor touched then.
#   TESSALY_BUILD_DIR=DIR   build into and run from DIR instead of build/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSALY_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
TESSALY_BUILD_DIR="$build" "$root/scripts/build.sh"
exe="$build/tessaly"
if [ ! -x "$exe" ]; then
  echo "Tessaly was built, but the program itself is not there yet." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No display (DISPLAY is not set): flying the default scene headless for 10 simulated seconds instead."
  shot="$build/first-look.png"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/scn"
  for f in "$build"/scn/*.scn; do
    [ "$(basename "$f")" = current.scn ] || cp "$f" "$scratch/scn/"
  done
  "$exe" --base "$scratch" --headless --frames 600 --screenshot "$shot" "$@"
  echo "Screenshot: $shot"
  exit 0
fi
exec "$exe" "$@"
