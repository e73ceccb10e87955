#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds and runs the whole test suite: the
# CTest suite (unit, scenario and window tests; the window tests start private Xvfb servers,
# and one more is started here for the tests that use the environment's display) and a short
# run of every fuzz target.
#   scripts/test.sh              Release build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   FUZZ_SECONDS=N               seconds per fuzz target (default 10; 0 skips fuzzing)
#   TESSALY_BUILD_DIR=DIR        build directory instead of build/ (build-asan/ with --sanitize)
#   TESSALY_FUZZ_BUILD_DIR=DIR   fuzz build directory instead of build-fuzz/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

scripts/install-deps.sh

# Formatting: every C++ source follows .clang-format, checked with Debian's clang-format
# (clang-format -i FILE applies it).
if command -v clang-format >/dev/null; then
  mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null ||
    find app base bench display fuzz geometry graphics gui physics sim tests tools \
      -name '*.cpp' -o -name '*.h')
  if ! printf '%s\0' "${sources[@]}" |
    xargs -0 -n 1 -P "$jobs" clang-format --dry-run --Werror >/dev/null 2>"$root/.clang-format.log"; then
    grep -E '^[^ :]+:[0-9]+:[0-9]+: (warning|error):' "$root/.clang-format.log" | cut -d: -f1 |
      sort -u | sed 's/^/not formatted (clang-format -i): /'
    rm -f "$root/.clang-format.log"
    exit 1
  fi
  rm -f "$root/.clang-format.log"
fi

build=${TESSALY_BUILD_DIR:-$root/build}
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build=${TESSALY_BUILD_DIR:-$root/build-asan}
  extra=(-DTESSALY_SANITIZE=ON -DTESSALY_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
TESSALY_BUILD_DIR="$build" scripts/build.sh "${extra[@]}"

# A private X server for the tests that use the display of the environment (the window
# tests start servers of their own). Xvfb picks a free display number and writes it to the
# pipe given with -displayfd, so test runs side by side never share a server.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if command -v Xvfb >/dev/null; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  number=$(timeout 10 head -n 1 "$fifo" || true)
  rm -f "$fifo"
  if [ -n "$number" ]; then
    export DISPLAY=":$number"
  else
    echo "note: Xvfb did not start; tests that need a display are skipped" >&2
  fi
fi

ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

# Short fuzz runs (libFuzzer, clang): each target for FUZZ_SECONDS on its seed corpus.
fuzz_seconds=${FUZZ_SECONDS:-10}
if [ "$fuzz_seconds" != "0" ] && [ "${1:-}" != "--sanitize" ] && command -v clang++ >/dev/null; then
  fbuild=${TESSALY_FUZZ_BUILD_DIR:-$root/build-fuzz}
  CC=clang CXX=clang++ cmake -S "$root" -B "$fbuild" -DTESSALY_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  targets=$(cmake --build "$fbuild" --target help | sed -n 's/^\.\.\. \(fuzz_[a-z0-9_]*\).*/\1/p')
  for t in $targets; do
    cmake --build "$fbuild" -j "$jobs" --target "$t" >/dev/null
    seeds="$root/fuzz/seeds/${t#fuzz_}"
    corpus=$(mktemp -d)
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
    echo "fuzzing $t for ${fuzz_seconds}s"
    "$fbuild/fuzz/"*/"$t" -max_total_time="$fuzz_seconds" -max_len=65536 "$corpus" \
      >"$corpus.log" 2>&1 || { tail -n 40 "$corpus.log"; exit 1; }
    rm -rf "$corpus" "$corpus.log"
  done
fi
echo "all tests passed"
