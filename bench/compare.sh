#!/usr/bin/env bash
# End-to-end comparison on pictures made here, as ratios measured side by
# side: every round runs each command once, in a fixed order, so a change in
# the machine's load touches all of them alike. For each command the median
# over the rounds is printed with its spread (min - max), for wall time, CPU
# time (user + system, GNU time, steps of 10 ms) and peak memory.
#
# Peers: djpeg (decoding alone, the floor), PIL and ImageMagick doing the
# same job (nearest-neighbour fit into 128 x 160, four grey levels by the
# mean of the channels and the thresholds 191, 127, 63, raw grey out), and
# "today's" dorvi-convert: the last version that read pictures through Qt,
# built from git (commit $BASELINE_REV) unless BASELINE names a binary.
#
#   bench/compare.sh [BUILD_DIR]        (default build-bench, built Release if missing)
#   REPS=7 WORK=/tmp/dorvi-compare BASELINE=/path/to/old/dorvi-convert bench/compare.sh
#
# The pictures and the baseline are kept in WORK between runs: the
# 24-megapixel plasma alone takes ImageMagick half a minute to draw.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-bench}
case $build in /*) ;; *) build=$root/$build ;; esac
reps=${REPS:-5}
work=${WORK:-${TMPDIR:-/tmp}/dorvi-compare}
baseline_rev=${BASELINE_REV:-d1ab7b1}

# --- tools ----------------------------------------------------------------
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
command -v djpeg >/dev/null || missing+=(libjpeg-turbo-progs)
command -v convert-im6.q16 >/dev/null || missing+=(imagemagick)
[ -x /usr/bin/time ] || missing+=(time)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || missing+=(python3-pil)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# ImageMagick's own binaries, not whatever "convert" comes first on PATH: a
# wrapper script there would add its own start-up to every call.
im=$(command -v convert-im6.q16)
mogrify=$(command -v mogrify-im6.q16)

if [ ! -x "$build/cli/dorvi-convert" ] || [ ! -x "$build/bench/window_bench" ]; then
  echo "building in $build" >&2
  "$root/scripts/build" "$build" -DCMAKE_BUILD_TYPE=Release >&2
fi
dorvi=$build/cli/dorvi-convert
mkdir -p "$work"
if [ -z "${BASELINE:-}" ]; then
  BASELINE=$work/baseline-$baseline_rev/build/cli/dorvi-convert
  if [ ! -x "$BASELINE" ]; then
    echo "building today's dorvi-convert ($baseline_rev) in $work" >&2
    rm -rf "$work/baseline-$baseline_rev"
    mkdir -p "$work/baseline-$baseline_rev"
    git -C "$root" archive "$baseline_rev" | tar -x -C "$work/baseline-$baseline_rev"
    cmake -S "$work/baseline-$baseline_rev" -B "$work/baseline-$baseline_rev/build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DDORVI_BENCH=OFF >/dev/null
    cmake --build "$work/baseline-$baseline_rev/build" --target dorvi-convert >&2
  fi
fi
base=$BASELINE

# --- pictures -------------------------------------------------------------
mkdir -p "$work/batch100" "$work/batch1000" "$work/out"
cd "$work"
if [ ! -s photo.png ]; then
  echo "drawing a 6000 x 4000 plasma photo (seed 42)" >&2
  "$im" -size 6000x4000 -seed 42 plasma:fractal -depth 8 photo.png
fi
# 4:2:0 chroma at quality 90, as a camera writes them.
[ -s photo.jpg ] || "$im" photo.png -sampling-factor 2x2 -quality 90 photo.jpg
[ -s photo.tif ] || "$im" photo.png -compress none photo.tif
# A hundred 600 x 400 PNGs: the photo cut into ten by ten tiles; the same
# tiles as JPEGs, ten copies each, make a thousand.
if [ ! -s batch100/tile-099.png ]; then
  "$im" photo.png -crop 600x400 +repage -define png:compression-level=6 batch100/tile-%03d.png
fi
if [ ! -s batch1000/tile-099-9.jpg ]; then
  "$im" photo.png -crop 600x400 +repage -quality 90 batch1000/tile-%03d-0.jpg
  for f in batch1000/tile-*-0.jpg; do
    for k in 1 2 3 4 5 6 7 8 9; do cp "$f" "${f%-0.jpg}-$k.jpg"; done
  done
fi
batch100=(batch100/tile-*.png)
batch1000=(batch1000/tile-*.jpg)
[ ${#batch100[@]} -eq 100 ] && [ ${#batch1000[@]} -eq 1000 ] ||
  { echo "compare.sh: expected 100 and 1000 batch pictures in $work" >&2; exit 1; }

# --- the same job in ImageMagick -------------------------------------------
# -sample is ImageMagick's nearest-neighbour scale and keeps the ratio inside
# 128 x 160; -grayscale Average is the mean of the three channels; the four
# levels come from a 256-entry lookup table (-clut), as a user who knows
# ImageMagick would write it. mogrify takes no second image, so the one-process
# batch maps the thresholds 63.8, 127.8, 191.8 linearly onto posterize's
# 42.5, 127.5, 212.5 (-level 31.8,223.8) and posterizes to four levels
# without dithering.
[ -s levels.pgm ] || /usr/bin/python3 -c '
import sys
lut = bytes(255 if b > 191 else 170 if b > 127 else 85 if b > 63 else 0 for b in range(256))
sys.stdout.buffer.write(b"P5 256 1 255\n" + lut)' >levels.pgm
export im mogrify
im_job=(bash -c '"$im" "$1" -sample 128x160 -grayscale Average levels.pgm -clut -depth 8 "gray:$2"' im_job)
im_calls=(bash -c 'for f; do
  "$im" "$f" -sample 128x160 -grayscale Average levels.pgm -clut -depth 8 "gray:out/$(basename "$f" .png).raw"
done' im_calls)
im_one=("$mogrify" -path out -format gray -sample 128x160 -grayscale Average -level 12.4706%,87.7647% +dither -posterize 4 -depth 8)
pil=(/usr/bin/python3 "$root/bench/pil_job.py" out)
# Start-up is a few milliseconds, below GNU time's resolution: 50 calls are timed together.
starts=(bash -c 'for i in $(seq 50); do "$0" -V; done')
# GNU time counts CPU in steps of 10 ms, and the single-picture jobs below take
# 20 to 200 ms: each is run ten times in one measurement, and the table shows
# one run's share.
ten=(bash -c 'for i in 1 2 3 4 5 6 7 8 9 10; do "$@" >/dev/null || exit; done' ten)
declare -A runs=([djpeg]=10 [dorvi_jpg]=10 [base_jpg]=10 [dorvi_tif]=10 [base_tif]=10 [dorvi_png]=10)

# --- measuring ------------------------------------------------------------
declare -A walls cpus mems
once() {
  local name=$1 start end stats=$work/time.txt
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f '%U %S %M' -o "$stats" "$@" >/dev/null
  end=$EPOCHREALTIME
  local n=${runs[$name]:-1}
  walls[$name]+="$(awk -v a="$start" -v b="$end" -v n="$n" 'BEGIN { print (b - a) / n }') "
  cpus[$name]+="$(awk -v n="$n" '{ print ($1 + $2) / n }' "$stats") "
  mems[$name]+="$(awk '{ print $3 / 1024 }' "$stats") "
}
window_once() {
  local ms
  ms=$(DORVI_BENCH_PHOTO=$work/photo.jpg QT_QPA_PLATFORM=offscreen "$build/bench/window_bench" \
    --benchmark_filter=BM_OpenPhoto --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_OpenPhoto/ { print $3 / 1000 }')
  walls[window]+="$ms "
}
round() {
  once djpeg "${ten[@]}" djpeg -outfile /dev/null photo.jpg
  once dorvi_start "${starts[@]}" "$dorvi"
  once base_start "${starts[@]}" "$base"
  once dorvi_jpg "${ten[@]}" "$dorvi" -o out/photo-jpg.inc photo.jpg
  once base_jpg "${ten[@]}" "$base" -o out/photo-jpg.inc photo.jpg
  once pil_jpg "${pil[@]}" photo.jpg
  once im_jpg "${im_job[@]}" photo.jpg out/photo-jpg.raw
  once dorvi_png "${ten[@]}" "$dorvi" -o out/photo-png.inc photo.png
  once pil_png "${pil[@]}" photo.png
  once im_png "${im_job[@]}" photo.png out/photo-png.raw
  once dorvi_tif "${ten[@]}" "$dorvi" -o out/photo-tif.inc photo.tif
  once base_tif "${ten[@]}" "$base" -o out/photo-tif.inc photo.tif
  once dorvi_b1000 "$dorvi" -j 1 -d out "${batch1000[@]}"
  once base_b1000 "$base" -j 1 -d out "${batch1000[@]}"
  once dorvi_b100 "$dorvi" -d out "${batch100[@]}"
  once pil_b100 "${pil[@]}" "${batch100[@]}"
  once im_b100_one "${im_one[@]}" "${batch100[@]}"
  once im_b100_calls "${im_calls[@]}" "${batch100[@]}"
  window_once
}

echo "warming up (one round, not counted)" >&2
round
walls=() cpus=() mems=()
for ((r = 1; r <= reps; r++)); do
  echo "round $r of $reps" >&2
  round
done

# --- table ----------------------------------------------------------------
# "median (min-max)" of a list of numbers.
stat() { tr ' ' '\n' | grep . | sort -g | awk -v f="$1" '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf f " (" f "-" f ")", m, v[1], v[NR] }'; }
med() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
w() { echo "${walls[$1]}" | med; }
c() { echo "${cpus[$1]}" | med; }
m() { echo "${mems[$1]}" | med; }
row() {
  printf '| %-40s | %-22s | %-22s | %-19s |\n' "$2" "$(echo "${walls[$1]}" | stat %.3f)" \
    "$(echo "${cpus[$1]:-}" | stat %.3f)" "$(echo "${mems[$1]:-}" | stat %.1f)"
}
echo
echo "Dorvi Bilderkonverter, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median (min-max) of $reps interleaved rounds; today's = dorvi-convert $baseline_rev (Qt reader);"
echo "the 24 MP JPEG, PNG and TIFF jobs of dorvi-convert and djpeg: one run's share of ten"
echo
echo "| job | wall s | CPU s | peak MiB |"
echo "|---|---|---|---|"
row djpeg "24 MP JPEG: djpeg, decode only"
row dorvi_jpg "24 MP JPEG: dorvi-convert"
row base_jpg "24 MP JPEG: today's dorvi-convert"
row pil_jpg "24 MP JPEG: PIL"
row im_jpg "24 MP JPEG: ImageMagick"
row dorvi_png "24 MP PNG: dorvi-convert"
row pil_png "24 MP PNG: PIL"
row im_png "24 MP PNG: ImageMagick"
row dorvi_tif "24 MP TIFF, uncompressed: dorvi-convert"
row base_tif "24 MP TIFF, uncompressed: today's"
row dorvi_start "50 x start-up (-V): dorvi-convert"
row base_start "50 x start-up (-V): today's"
row dorvi_b1000 "1000 JPEGs, -j 1: dorvi-convert"
row base_b1000 "1000 JPEGs, -j 1: today's"
row dorvi_b100 "100 PNGs: dorvi-convert, one call"
row pil_b100 "100 PNGs: PIL, one process"
row im_b100_one "100 PNGs: ImageMagick, one mogrify"
row im_b100_calls "100 PNGs: ImageMagick, 100 calls"
printf '| %-40s | %-22s | %-22s | %-19s |\n' "24 MP JPEG: the window's openFile" "$(echo "${walls[window]}" | stat %.3f)" "" ""

check() { awk -v v="$2" -v t="$3" 'BEGIN { printf "  %-55s %6.2f (target <= %s) %s\n", ARGV[1], v, t, v <= t ? "met" : "MISSED" }' "$1"; }
echo
echo "targets (ratios of medians):"
check "JPEG CPU: dorvi-convert / djpeg" "$(ratio "$(c dorvi_jpg)" "$(c djpeg)")" 0.75
check "PNG CPU: dorvi-convert / PIL" "$(ratio "$(c dorvi_png)" "$(c pil_png)")" 0.45
check "uncompressed TIFF CPU: dorvi-convert / today's" "$(ratio "$(c dorvi_tif)" "$(c base_tif)")" 0.3
check "start-up CPU: dorvi-convert / today's" "$(ratio "$(c dorvi_start)" "$(c base_start)")" 0.35
check "1000 JPEGs CPU: dorvi-convert / today's" "$(ratio "$(c dorvi_b1000)" "$(c base_b1000)")" 0.6
check "window openFile wall / djpeg wall" "$(ratio "$(w window)" "$(w djpeg)")" 2
for job in dorvi_jpg dorvi_png dorvi_tif; do check "peak memory of $job, MiB" "$(m $job)" 8; done
echo
echo "peers, wall time (ratio > 1: dorvi-convert is faster):"
echo "  JPEG: PIL $(ratio "$(w pil_jpg)" "$(w dorvi_jpg)") x, ImageMagick $(ratio "$(w im_jpg)" "$(w dorvi_jpg)") x"
echo "  PNG:  PIL $(ratio "$(w pil_png)" "$(w dorvi_png)") x, ImageMagick $(ratio "$(w im_png)" "$(w dorvi_png)") x"
echo "  100 PNGs: PIL $(ratio "$(w pil_b100)" "$(w dorvi_b100)") x, one mogrify $(ratio "$(w im_b100_one)" "$(w dorvi_b100)") x, 100 ImageMagick calls $(ratio "$(w im_b100_calls)" "$(w dorvi_b100)") x"
