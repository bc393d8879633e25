#!/usr/bin/env bash
# End-to-end comparison on pictures made here: dorvi-convert against the time
# to only decode the same JPEG with djpeg (the floor: no converter can read
# the picture faster than its decoder) and against ImageMagick doing the same
# job (point-sampled fit into the frame, four grey levels by thresholds, raw
# grey bytes out). Prints wall time, CPU time (user + system) and peak memory,
# each the median of REPS runs, with the ratios against the targets. CPU time
# and peak memory come from GNU time (CPU in steps of 10 ms); wall time from
# the shell's clock. On a loaded machine ImageMagick, which spreads its work
# over the cores, gains or loses most: compare the CPU column as well.
#
#   bench/compare.sh [BUILD_DIR]     (default build-bench, built Release if missing)
#   REPS=7 WORK=/tmp/dorvi-compare bench/compare.sh
#
# The pictures are kept in WORK between runs: the 24-megapixel plasma alone
# takes ImageMagick half a minute to draw.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-bench}
case $build in /*) ;; *) build=$root/$build ;; esac
reps=${REPS:-5}
work=${WORK:-${TMPDIR:-/tmp}/dorvi-compare}

# --- tools ----------------------------------------------------------------
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
command -v djpeg >/dev/null || missing+=(libjpeg-turbo-progs)
command -v convert-im6.q16 >/dev/null || command -v magick >/dev/null || missing+=(imagemagick)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# ImageMagick's own binary, not whatever "convert" comes first on PATH: a
# wrapper script there would add its own start-up to every call.
im=$(command -v convert-im6.q16 || command -v magick)

if [ ! -x "$build/cli/dorvi-convert" ]; then
  echo "building dorvi-convert in $build" >&2
  "$root/scripts/build" "$build" -DCMAKE_BUILD_TYPE=Release >&2
fi
dorvi=$build/cli/dorvi-convert

# --- pictures -------------------------------------------------------------
mkdir -p "$work/batch" "$work/out"
cd "$work"
if [ ! -s photo.png ]; then
  echo "drawing a 6000 x 4000 plasma photo (seed 42)" >&2
  "$im" -size 6000x4000 -seed 42 plasma:fractal -depth 8 photo.png
fi
# 4:2:0 chroma at quality 92, as a camera writes them.
[ -s photo.jpg ] || "$im" photo.png -sampling-factor 2x2 -quality 92 photo.jpg
# A hundred 600 x 400 PNGs: the photo cut into ten by ten tiles.
if [ ! -s batch/tile-099.png ]; then
  "$im" photo.png -crop 600x400 +repage -define png:compression-level=6 batch/tile-%03d.png
fi
batch=(batch/tile-*.png)
[ ${#batch[@]} -eq 100 ] || { echo "compare.sh: expected 100 batch pictures in $work/batch" >&2; exit 1; }

# --- the same job in ImageMagick -------------------------------------------
# -sample is ImageMagick's nearest-neighbour scale and keeps the ratio inside
# 128 x 160; -grayscale Average is the mean of the three channels. Our mean
# is an integer division, so "mean > 191" means a channel sum of at least
# 576, that is an exact mean of at least 192: testing the exact mean against
# 191.8 gives the same split (sums move in steps of a third).
levels='u>191.8/255 ? 1 : (u>127.8/255 ? 2/3 : (u>63.8/255 ? 1/3 : 0))'
# Run through bash -c, since /usr/bin/time runs programs, not functions.
export im levels
im_job=(bash -c '"$im" "$1" -sample 128x160 -grayscale Average -fx "$levels" -depth 8 "gray:$2"' im_job)
im_batch=(bash -c 'for f; do
  "$im" "$f" -sample 128x160 -grayscale Average -fx "$levels" -depth 8 "gray:out/$(basename "$f" .png).raw"
done' im_batch)

# --- measuring ------------------------------------------------------------
# run NAME COMMAND...: REPS runs after one warm-up (so every tool reads its
# input from the page cache); keeps the medians in wall_/cpu_/mem_NAME.
declare -A wall cpu mem
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
run() {
  local name=$1
  shift
  local stats=$work/time.txt walls=() cpus=() mems=() i start end
  "$@" >/dev/null
  for ((i = 0; i < reps; i++)); do
    start=$EPOCHREALTIME
    /usr/bin/time -f '%U %S %M' -o "$stats" "$@" >/dev/null
    end=$EPOCHREALTIME
    walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
    cpus+=("$(awk '{ print $1 + $2 }' "$stats")")
    mems+=("$(awk '{ print $3 / 1024 }' "$stats")")
  done
  wall[$name]=$(printf '%s\n' "${walls[@]}" | median)
  cpu[$name]=$(printf '%s\n' "${cpus[@]}" | median)
  mem[$name]=$(printf '%s\n' "${mems[@]}" | median)
  printf '  %-22s done\n' "$name" >&2
}

echo "measuring, median of $reps runs each ($(nproc) cores)" >&2
run djpeg djpeg -outfile /dev/null photo.jpg
# Loading Qt's libraries alone: part of every call, and of no decoder's work.
run dorvi_start "$dorvi" --version
run dorvi_jpg "$dorvi" -o out/photo-jpg.inc photo.jpg
run im_jpg "${im_job[@]}" photo.jpg out/photo-jpg.raw
run dorvi_png "$dorvi" -o out/photo-png.inc photo.png
run im_png "${im_job[@]}" photo.png out/photo-png.raw
run dorvi_batch "$dorvi" -d out "${batch[@]}"
run im_batch "${im_batch[@]}" "${batch[@]}"

# --- table ----------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() {
  printf '| %-34s | %8.3f | %8.3f | %9.1f | %s |\n' "$1" "${wall[$2]}" "${cpu[$2]}" "${mem[$2]}" "$3"
}
echo
echo "Dorvi Bilderkonverter, $(date -u +%Y-%m-%d), $(nproc) cores, median of $reps runs"
echo
echo "| job | wall s | CPU s | peak MiB | ratio |"
echo "|---|---:|---:|---:|---|"
row "24 MP JPEG: djpeg, decode only" djpeg "floor"
row "dorvi-convert start-up (--version)" dorvi_start ""
row "24 MP JPEG: dorvi-convert" dorvi_jpg "$(ratio "${wall[dorvi_jpg]}" "${wall[djpeg]}") x djpeg"
row "24 MP JPEG: ImageMagick" im_jpg "$(ratio "${wall[im_jpg]}" "${wall[dorvi_jpg]}") x dorvi"
row "24 MP PNG: dorvi-convert" dorvi_png ""
row "24 MP PNG: ImageMagick" im_png "$(ratio "${wall[im_png]}" "${wall[dorvi_png]}") x dorvi"
row "100 PNGs: dorvi-convert, one call" dorvi_batch ""
row "100 PNGs: ImageMagick, 100 calls" im_batch "$(ratio "${wall[im_batch]}" "${wall[dorvi_batch]}") x dorvi"

# The decoded picture: 6000 x 4000 at 3 bytes a pixel as djpeg delivers it,
# and at the 4 bytes a pixel of the decoder's 32-bit picture.
rgb24=$(awk 'BEGIN { print 6000 * 4000 * 3 / 1048576 }')
rgb32=$(awk 'BEGIN { print 6000 * 4000 * 4 / 1048576 }')
check() { awk -v v="$2" -v t="$3" -v op="$4" 'BEGIN { ok = op == "<=" ? v <= t : v >= t; printf "  %-58s %6.2f (target %s %s) %s\n", ARGV[1], v, op, t, ok ? "met" : "MISSED" }' "$1"; }
echo
echo "targets (wall-time ratios; on a busy machine compare the CPU column too):"
check "JPEG conversion / djpeg decode" "$(ratio "${wall[dorvi_jpg]}" "${wall[djpeg]}")" 1.15 "<="
check "JPEG conversion / djpeg decode, CPU time" "$(ratio "${cpu[dorvi_jpg]}" "${cpu[djpeg]}")" 1.15 "<="
check "JPEG conversion less start-up / djpeg decode, CPU time" \
  "$(awk -v a="${cpu[dorvi_jpg]}" -v s="${cpu[dorvi_start]}" -v b="${cpu[djpeg]}" 'BEGIN { printf "%.2f", (a - s) / b }')" 1.15 "<="
check "ImageMagick / dorvi-convert, JPEG" "$(ratio "${wall[im_jpg]}" "${wall[dorvi_jpg]}")" 3 ">="
check "ImageMagick / dorvi-convert, PNG" "$(ratio "${wall[im_png]}" "${wall[dorvi_png]}")" 3 ">="
check "100 ImageMagick calls / one dorvi-convert batch" "$(ratio "${wall[im_batch]}" "${wall[dorvi_batch]}")" 5 ">="
check "JPEG peak memory / decoded picture at 24 bits" "$(ratio "${mem[dorvi_jpg]}" "$rgb24")" 1.3 "<="
check "JPEG peak memory / decoded picture at 32 bits" "$(ratio "${mem[dorvi_jpg]}" "$rgb32")" 1.3 "<="
