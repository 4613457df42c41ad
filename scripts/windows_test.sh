#!/usr/bin/env bash
# The Windows stage: cross-builds the receiver library, the Qt-free libraries sondrel needs,
# sondrel and their unit tests with mingw-w64, and runs them under Wine without a display:
#   - every unit test through ctest (the toolchain file makes Wine the test emulator), with the
#     two ends of a socat pty pair linked into Wine as COM5 and COM6 for the serial tests
#   - sondrel.exe -h
#   - sondrel.exe capturing from COM5 while a real NMEA log is written into the other end
# The Wine prefix lives in a temporary folder made for this run and removed at the end, with the
# pty pair and the Wine server. Usage: scripts/windows_test.sh [configure preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-windows-cross}

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
socatPid=""
cleanup() {
  if [ -n "$socatPid" ]; then kill "$socatPid" 2>/dev/null || true; fi
  WINEPREFIX="$work/wine" "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/wine" WINEDEBUG=-all

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

# A fresh prefix, and one Wine server for the whole run instead of one per test program. Without
# the 32-bit half of Wine, wineboot reports a missing syswow64\rundll32.exe, which 64-bit console
# programs never need; the prefix is judged by its system folder instead.
"$wine" wineboot -i >/dev/null 2>&1 || true
if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  echo "wineboot made no prefix in $WINEPREFIX" >&2
  exit 1
fi
# wineboot's own server lingers for a moment; a persistent one can only start once it has gone.
# The first program then starts Wine's background services, which keep the standard output they
# inherit open: they must not inherit ctest's pipes, or ctest waits for them forever.
"$wineserver" -w
"$wineserver" -p >/dev/null 2>&1
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null

socat pty,raw,echo=0,link="$work/ttyA" pty,raw,echo=0,link="$work/ttyB" &
socatPid=$!
for _ in $(seq 50); do
  [ -e "$work/ttyA" ] && [ -e "$work/ttyB" ] && break
  sleep 0.1
done
ln -sf "$work/ttyA" "$WINEPREFIX/dosdevices/com5"
ln -sf "$work/ttyB" "$WINEPREFIX/dosdevices/com6"

KORVEX_SERIAL_PAIR=COM5:COM6 ctest --preset "$preset"

# Both Windows presets build in build/windows-cross.
bin="build/windows-cross/cmd/sondrel/sondrel.exe"
help=$("$wine" "$bin" -h 2>&1)
for option in -port -baud -duration -out '(default "COM1")'; do
  if ! grep -qF -- "$option" <<<"$help"; then
    echo "sondrel.exe -h: no $option in:"$'\n'"$help" >&2
    exit 1
  fi
done

# A real log into the far end once sondrel has the port open; it must arrive whole.
log=testdata/nmea/gpsd_skytraq-PX1172RH_DS.log
(sleep 1 && cat "$log" >"$work/ttyB") &
feeder=$!
status=0
"$wine" "$bin" -port COM5 -baud 115200 -duration 4s -out "Z:$work/report.json" \
  >"$work/stdout.json" || status=$?
wait "$feeder"
python3 - "$work/stdout.json" "$work/report.json" "$(wc -c <"$log")" "$status" <<'PY'
import json, sys
printed, written = open(sys.argv[1]).read(), open(sys.argv[2]).read()
size, status = int(sys.argv[3]), int(sys.argv[4])
stats = json.loads(printed)["Stats"]
problems = []
if printed != written + "\n": problems.append("the report file differs from what was printed")
if stats["Bytes"] != size: problems.append(f"Bytes {stats['Bytes']}, the log has {size}")
if stats["Positions"] == 0 or stats["Invalid"] != 0:
    problems.append("no positions or invalid sentences")
if status != 0: problems.append(f"exit status {status}")
if problems:
    sys.exit("sondrel.exe capture: " + "; ".join(problems) + "\n" + printed)
print(f"sondrel.exe capture: {stats['Bytes']} bytes, {stats['Sentences']} sentences, "
      f"{stats['Positions']} positions")
PY
