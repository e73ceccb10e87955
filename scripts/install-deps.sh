#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Tessaly need.
# Idempotent: only missing packages are installed; as non-root it uses sudo.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config clang libclang-rt-14-dev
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

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
