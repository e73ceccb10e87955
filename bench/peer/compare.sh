#!/usr/bin/env bash
# Runs the world-step scenes of bench_physics and of the peer engine (Chipmunk2D, through
# peer_bench.c) alternately on one core and prints the median and the fastest ns_per_step of
# each and their ratios. Needs libchipmunk-dev and a Release build with bench_physics.
#   bench/peer/compare.sh [REPS]      pyramid20, rain500, pyramid40 (3600 steps each)
#   SCALING=1 bench/peer/compare.sh   pyramids of 10 to 80 rows (720 steps each, from the start)
#   SCALING=settled bench/peer/compare.sh   the same pyramids' 720 steps after 720 untimed ones
#   CORE=N                            the core to pin both programs to (default 3)
#   TESSALY_BUILD_DIR=DIR             build directory (default build/)
#   OURS=PATH                         the bench_physics program to time (default the build's)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TESSALY_BUILD_DIR:-$root/build}
reps=${1:-5}
core=${CORE:-3}
ours=${OURS:-$build/bench/physics/bench_physics}
peer=$build/peer_bench
[ -x "$ours" ] || { echo "compare.sh: $ours is missing; build first" >&2; exit 1; }
cc -O2 -Wall -Wextra -o "$peer" "$root/bench/peer/peer_bench.c" -lchipmunk -lm

# "ours" and "peer" benchmark names of each scene, and the peer's timed and untimed steps.
if [ "${SCALING:-0}" = 1 ]; then
  scenes=() ; for r in 10 20 30 40 50 60 70 80; do scenes+=("pyramid_rows/$r:pyramid$r:720"); done
elif [ "${SCALING:-0}" = settled ]; then
  scenes=() ; for r in 10 20 30 40 50 60 70 80; do scenes+=("pyramid_rows_settled/$r:pyramid$r:720:720"); done
else
  scenes=(pyramid20:pyramid20:3600 rain500:rain500:3600 pyramid40:pyramid40:3600)
fi

# ns_per_step of one run of ours (Google Benchmark prints it as e.g. 478.492k or 2.0298M).
run_ours() {
  taskset -c "$core" "$ours" --benchmark_filter="^$1/iterations" 2>/dev/null |
    awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^ns_per_step=/) { v = substr($i, 13);
           m = 1; if (v ~ /k$/) m = 1e3; if (v ~ /M$/) m = 1e6; if (v ~ /m$/) m = 1e-3;
           sub(/[kMm]$/, "", v); printf "%.0f\n", v * m } }'
}
run_peer() { taskset -c "$core" "$peer" "$1" "$2" "${3:-0}" | awk '$2 == "ns_per_step" { print $3 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The fastest run: on a shared machine the least disturbed one.
fastest() { sort -n | head -1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for rep in $(seq 1 "$reps"); do
  for s in "${scenes[@]}"; do
    IFS=: read -r o p n u <<<"$s"
    key=${p}
    # Alternate which engine goes first, so that drifts of the machine's speed hit both.
    if [ $((rep % 2)) = 1 ]; then
      run_ours "$o" >>"$tmp/$key.ours"; run_peer "$p" "$n" "$u" >>"$tmp/$key.peer"
    else
      run_peer "$p" "$n" "$u" >>"$tmp/$key.peer"; run_ours "$o" >>"$tmp/$key.ours"
    fi
  done
done
printf "%-12s %12s %12s %6s   %12s %12s %6s   (%s alternating runs, core %s)\n" scene \
  ours_median peer_median ratio ours_fastest peer_fastest ratio "$reps" "$core"
for s in "${scenes[@]}"; do
  IFS=: read -r o p _ <<<"$s"
  a=$(median <"$tmp/$p.ours"); b=$(median <"$tmp/$p.peer")
  c=$(fastest <"$tmp/$p.ours"); d=$(fastest <"$tmp/$p.peer")
  awk -v s="$p" -v a="$a" -v b="$b" -v c="$c" -v d="$d" \
    'BEGIN { printf "%-12s %12.0f %12.0f %6.2f   %12.0f %12.0f %6.2f\n", s, a, b, a / b, c, d, c / d }'
done
