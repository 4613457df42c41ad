#!/usr/bin/env bash
# Builds the seed folders of the fuzzers under <build>/seeds/<target> from the real captures in
# the test data folder: small files whole, large ones as a few slices of a few KiB spread over the
# file, single messages cut by seed_frames; then the hand-made seeds of fuzz/seeds/<target>.
#
#   fuzz/seeds.sh <build-dir> [testdata-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
data="${2:-$here/../testdata}"
out="$build/seeds"
rm -rf "$out"
targets=(frame_decoder nmea rtcm_parser rtcm_decode satellite_tracker als_nav_pvt dataset_pos
         dataset_stream config ntrip_response addresses flags)
for t in "${targets[@]}"; do mkdir -p "$out/$t"; done

# slice FILE DIR SIZE COUNT [PREFIX]: COUNT pieces of SIZE bytes spread evenly over FILE (the
# whole file when it is no larger), each written with the bytes of PREFIX (printf escapes) first.
slice() {
  local file="$1" dir="$2" size="$3" count="$4" prefix="${5:-}"
  local name total step i
  name="$(basename "$file")"
  total=$(stat -c %s "$file")
  if [ "$total" -le "$size" ]; then count=1; fi
  step=$(( total > size ? (total - size) / (count > 1 ? count - 1 : 1) : 0 ))
  for ((i = 0; i < count; i++)); do
    { printf "$prefix"
      dd if="$file" iflag=skip_bytes,count_bytes skip=$((i * step)) count="$size" status=none; } > "$dir/$name.$i"
  done
}

[ -d "$data" ] || { echo "seeds: no test data at $data; hand-made seeds only" >&2; data=""; }
if [ -n "$data" ]; then
  nmea=("$data"/nmea/*.log)
  rtcm=("$data"/rtcm3/*)
  pos=("$data"/pos/*.pos "$data"/rinex/matrtklib_static/rover_rtk.pos)
  for f in "${nmea[@]}" "${rtcm[@]}"; do
    slice "$f" "$out/frame_decoder" 4096 4
    slice "$f" "$out/rtcm_parser" 2048 2
    slice "$f" "$out/dataset_stream" 4096 2 '\x01'
  done
  for f in "${nmea[@]}"; do slice "$f" "$out/satellite_tracker" 4096 3 '\x28'; done
  for f in "${rtcm[@]}"; do slice "$f" "$out/satellite_tracker" 4096 3 '\x29'; done
  for f in "${pos[@]}"; do
    # The header and first records, and a stretch of records from the middle.
    { printf '\x01'; head -c 4096 "$f"; } > "$out/dataset_pos/$(basename "$f").head"
    slice "$f" "$out/dataset_pos" 2048 2 '\x00'
  done
  for f in "$data"/ntrip/*.bin; do
    { printf 'HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n'
      head -c 3072 "$f"; } > "$out/ntrip_response/$(basename "$f")"
  done
  "$build/fuzz/seed_frames" nmea-line "$out/nmea" 4 "${nmea[@]}" >/dev/null
  "$build/fuzz/seed_frames" rtcm-payload "$out/rtcm_decode" 3 "${rtcm[@]}" >/dev/null
fi
for t in "${targets[@]}"; do
  if [ -d "$here/seeds/$t" ]; then cp "$here/seeds/$t"/* "$out/$t/"; fi
done
for t in "${targets[@]}"; do printf '%s %s\n' "$t" "$(ls "$out/$t" | wc -l)"; done
