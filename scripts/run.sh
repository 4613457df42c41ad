#!/usr/bin/env bash
# Sets up the machine, builds, and runs the program on its built-in demo input.
#
# The windowed program does not exist yet: for now this runs the frame scanner over a real
# receiver log and an RTCM capture from the shared test data and prints what it found in them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target framescan
data="${KORVEX_TESTDATA:-../shared/testdata}"
echo "korvex: the window is not built yet; scanning two sample captures with framescan instead."
build/default/cmd/framescan "$data/nmea/gpsd_ublox-zed-f9p-nmea.log" \
  "$data/rtcm3/pygnssutils_ntrip_encode_none.bin"
