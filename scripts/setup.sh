#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Korvex needs.
# Idempotent: when everything is present it prints nothing and exits at once.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  clang-19 libclang-rt-19-dev  # the fuzzers (scripts/fuzz.sh)
  g++-mingw-w64-x86-64-posix wine64  # the Windows build and its tests (scripts/windows_test.sh)
  # libraries
  libfmt-dev nlohmann-json3-dev libssl-dev libcurl4-openssl-dev libzip-dev libserialport-dev
  qt6-base-dev libgl-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # real peers used by the tests
  rtklib socat gpsd gpsd-clients xvfb imagemagick openssl
  gpsbabel gdal-bin  # read back the map exports
  parallel python3-yaml  # the fan-out route of deploy/ and its manifest check
  python3  # its http.server serves the download tests
  xauth  # xvfb-run needs it; xvfb only recommends it
  # fonts, so offscreen renders look the same on every machine
  fonts-dejavu-core
  # the Debian package: icon rendering, and the checks of scripts/package_check.sh
  librsvg2-bin lintian desktop-file-utils appstream man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
