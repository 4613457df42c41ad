#!/usr/bin/env bash
# Sets up the machine, builds korvex and starts it on its demo data (100,000 simulated samples).
#
# With a display the window opens. Without one (no $DISPLAY or $WAYLAND_DISPLAY) the same demo
# runs on Qt's offscreen platform for five seconds and leaves a PNG snapshot of the window's plots
# and the verification report (frame times, points, statistics) in build/run/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target korvex
exe=build/default/cmd/korvex/korvex
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" -demo
fi
out=build/run
mkdir -p "$out"
# Qt's offscreen screen is 800 x 600 unless told otherwise; give the window room for its full
# default size (1180 x 790).
cat >"$out/offscreen-screen.json" <<'JSON'
{"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1920, "height": 1080,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
JSON
QT_QPA_PLATFORM="offscreen:configfile=$(realpath "$out/offscreen-screen.json")" "$exe" -demo -duration 5s \
  -snapshot "$out/korvex-demo.png" -report "$out/korvex-demo-report.json"
echo "korvex: no display found, so the demo ran offscreen for 5 s."
echo "  snapshot: $(realpath "$out/korvex-demo.png")"
echo "  report:   $(realpath "$out/korvex-demo-report.json")"
