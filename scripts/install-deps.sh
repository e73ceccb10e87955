#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Tessaly need.
# Idempotent: only missing packages are installed; as non-root it uses sudo, and without
# sudo it lists the missing packages and the command to run as root (status 1).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config clang libclang-rt-14-dev clang-format
  # libraries
  zlib1g-dev libpng-dev libglut-dev libgl-dev libgl1-mesa-dri libx11-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev valgrind locales
  # window tests under a virtual X server
  xvfb xauth xdotool imagemagick x11-apps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# As root apt-get runs directly (CI); otherwise through sudo. Without either, say what to
# install and how, and stop: nothing can be installed from here.
runner=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "This user is not root and there is no sudo. As root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    echo "then run $0 again." >&2
    exit 1
  fi
  runner=(sudo)
fi

# apt-get and dpkg report every step (about a thousand lines); they go to a log that is
# shown only when the install fails.
echo "Installing: ${missing[*]}"
log=$(mktemp "${TMPDIR:-/tmp}/tessaly-install-deps.XXXXXX")
status=0
{
  "${runner[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    "${runner[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}"
} >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "Installing the packages failed (status $status); the output above is kept in $log" >&2
  exit 1
fi
rm -f "$log"
