#!/usr/bin/env bash
# End-to-end comparison on pictures made here, as ratios measured side by
# side: every round runs each command once, in a fixed order, so a change in
# the machine's load touches all of them alike. For each command the median
# over the rounds is printed with its spread (min - max), for wall time, CPU
# time (user + system, GNU time, steps of 10 ms) and peak memory.
#
# Peers: jpegtran -copy none to /dev/null (offered as the fitted path's
# floor, the entropy decoding alone; it also encodes again and holds every
# coefficient, so it is shown, not held to), djpeg (decoding whole),
# PIL and ImageMagick doing the
# same job (nearest-neighbour fit into 128 x 160, four grey levels by the
# mean of the channels and the thresholds 191, 127, 63, raw grey out; PIL
# in its fair form, bench/pil_job.py), and "today's" dorvi-convert: the last
# version that read pictures through Qt, built from git (commit
# $BASELINE_REV) unless BASELINE names a binary. Every command runs on one
# thread: dorvi-convert with -j 1, ImageMagick with MAGICK_THREAD_LIMIT=1
# (PIL and djpeg have one). The window is timed as a user meets it:
# `dorvi FILE` from its start until the picture is shown (offscreen, the
# DORVI_WINDOW_REPORT exit).
#
#   bench/compare.sh [BUILD_DIR]        (default build-bench, built Release if missing)
#   REPS=7 WORK=/tmp/dorvi-compare BASELINE=/path/to/old/dorvi-convert bench/compare.sh
#
# The pictures and the baseline are kept in WORK between runs: the
# 96-megapixel picture alone takes minutes to draw.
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

if [ ! -x "$build/cli/dorvi-convert" ] || [ ! -x "$build/app/dorvi" ]; then
  echo "building in $build" >&2
  "$root/scripts/build" "$build" -DCMAKE_BUILD_TYPE=Release >&2
fi
dorvi=$build/cli/dorvi-convert
window=$build/app/dorvi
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
# Photo-like pictures: noise over gradients, about as many bits a pixel at
# quality 90 as a camera's photo (a smooth plasma has half as many and
# flatters a decoder bound by entropy decoding). The 96-megapixel one is drawn
# at its own size, not doubled from the 24.
draw_photo() {  # WIDTH HEIGHT FILE.png
  /usr/bin/python3 - "$1" "$2" "$work/draw.ppm" <<'PY'
import random, sys
w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
random.seed(42)
noise = bytes(random.getrandbits(4) for _ in range(3 * w + 17))
with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        row = bytearray(3 * w)
        g = y * 255 // h
        for x in range(0, 3 * w, 3):
            n = noise[(x + 7 * y) % (3 * w)]
            row[x] = (x // 3 * 255 // w + n) & 255
            row[x + 1] = (g + n) & 255
            row[x + 2] = ((x // 3 + y) & 255) ^ n
        f.write(row)
PY
  "$im" "$work/draw.ppm" "$3"
  rm -f "$work/draw.ppm"
}
if [ ! -s photo.png ]; then
  echo "drawing a 6000 x 4000 photo-like picture" >&2
  draw_photo 6000 4000 photo.png
fi
if [ ! -s photo-96mp.png ]; then
  echo "drawing a 12000 x 8000 photo-like picture (a few minutes)" >&2
  draw_photo 12000 8000 photo-96mp.png
fi
# 4:2:0 chroma at quality 90, as a camera writes them; the same progressive.
[ -s photo.jpg ] || "$im" photo.png -sampling-factor 2x2 -quality 90 photo.jpg
[ -s progressive.jpg ] || "$im" photo.png -sampling-factor 2x2 -quality 90 -interlace JPEG progressive.jpg
[ -s photo-1mp.jpg ] || "$im" photo.png -sample 1224x816 -sampling-factor 2x2 -quality 90 photo-1mp.jpg
[ -s photo-96mp.jpg ] || "$im" photo-96mp.png -sampling-factor 2x2 -quality 90 photo-96mp.jpg
[ -s photo.tif ] || "$im" photo.png -compress none photo.tif
[ -s adam7.png ] || "$im" photo.png -interlace PNG adam7.png
[ -s photo.gif ] || "$im" photo.png +dither -colors 256 -interlace GIF photo.gif
[ -s lossy.webp ] || "$im" photo.png -quality 85 lossy.webp
[ -s lossless.webp ] || "$im" photo.png -define webp:lossless=true lossless.webp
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
# without dithering. Transparency lies over white (-background white -flatten).
[ -s levels.pgm ] || /usr/bin/python3 -c '
import sys
lut = bytes(255 if b > 191 else 170 if b > 127 else 85 if b > 63 else 0 for b in range(256))
sys.stdout.buffer.write(b"P5 256 1 255\n" + lut)' >levels.pgm
export im mogrify MAGICK_THREAD_LIMIT=1
im_job=(bash -c '"$im" "$1[0]" -sample 128x160 -background white -flatten -grayscale Average levels.pgm -clut -depth 8 "gray:$2"' im_job)
im_calls=(bash -c 'for f; do
  "$im" "$f" -sample 128x160 -grayscale Average levels.pgm -clut -depth 8 "gray:out/$(basename "$f" .png).raw"
done' im_calls)
im_one=("$mogrify" -path out -format gray -sample 128x160 -grayscale Average -level 12.4706%,87.7647% +dither -posterize 4 -depth 8)
pil=(/usr/bin/python3 "$root/bench/pil_job.py" out)
# Start-up is a few milliseconds, below GNU time's resolution: 50 calls are timed together.
starts=(bash -c 'for i in $(seq 50); do "$0" -V; done')
# One picture a call, as a make rule with one call a picture runs it.
calls=(bash -c 'for i in $(seq 100); do "$0" -o out/call.inc batch1000/tile-000-0.jpg || exit; done')
djpeg_calls=(bash -c 'for i in $(seq 100); do djpeg -outfile /dev/null batch1000/tile-000-0.jpg || exit; done')
# GNU time counts CPU in steps of 10 ms, and the single-picture jobs below take
# 10 to 500 ms: each is run ten times in one measurement, and the table shows
# one run's share.
ten=(bash -c 'for i in 1 2 3 4 5 6 7 8 9 10; do "$@" >/dev/null || exit; done' ten)
# The window until the picture is shown: DORVI_WINDOW_REPORT ends it there.
show=(env DORVI_WINDOW_REPORT=1 QT_QPA_PLATFORM=offscreen "$window")

# --- measuring ------------------------------------------------------------
declare -A walls cpus mems runs
once() {
  local name=$1 start end stats=$work/time.txt n=1
  shift
  [ "$1" = ten ] && { n=10; shift; set -- "${ten[@]}" "$@"; }
  runs[$name]=$n
  start=$EPOCHREALTIME
  /usr/bin/time -f '%U %S %M' -o "$stats" "$@" >/dev/null
  end=$EPOCHREALTIME
  walls[$name]+="$(awk -v a="$start" -v b="$end" -v n="$n" 'BEGIN { print (b - a) / n }') "
  cpus[$name]+="$(awk -v n="$n" '{ print ($1 + $2) / n }' "$stats") "
  mems[$name]+="$(awk '{ print $3 / 1024 }' "$stats") "
}
# jobs: name, then the command (after "ten" for ten runs a measurement).
picture_jobs() {  # PREFIX FILE
  local p=$1 f=$2
  once "dorvi_$p" ten "$dorvi" -j 1 -o out/photo.inc "$f"
  once "pil_$p" "${pil[@]}" "$f"
  once "im_$p" "${im_job[@]}" "$f" out/photo.raw
}
round() {
  once djpeg ten djpeg -outfile /dev/null photo.jpg
  # The fitted path's floor: the entropy decoding alone, which jpegtran does.
  once jpegtran ten jpegtran -copy none -outfile /dev/null photo.jpg
  picture_jobs jpg photo.jpg
  once base_jpg ten "$base" -j 1 -o out/photo.inc photo.jpg
  once djpeg_prog ten djpeg -outfile /dev/null progressive.jpg
  picture_jobs prog progressive.jpg
  once djpeg_1mp ten djpeg -outfile /dev/null photo-1mp.jpg
  picture_jobs 1mp photo-1mp.jpg
  once djpeg_96mp djpeg -outfile /dev/null photo-96mp.jpg
  once dorvi_96mp "$dorvi" -j 1 -o out/photo.inc photo-96mp.jpg
  once pil_96mp "${pil[@]}" photo-96mp.jpg
  once im_96mp "${im_job[@]}" photo-96mp.jpg out/photo.raw
  picture_jobs png photo.png
  once base_png ten "$base" -j 1 -o out/photo.inc photo.png
  picture_jobs adam7 adam7.png
  picture_jobs gif photo.gif
  picture_jobs webp lossy.webp
  picture_jobs webpll lossless.webp
  once dorvi_tif ten "$dorvi" -j 1 -o out/photo.inc photo.tif
  once base_tif ten "$base" -j 1 -o out/photo.inc photo.tif
  once dorvi_start "${starts[@]}" "$dorvi"
  once base_start "${starts[@]}" "$base"
  once dorvi_calls "${calls[@]}" "$dorvi"
  once base_calls "${calls[@]}" "$base"
  once djpeg_calls "${djpeg_calls[@]}"
  once dorvi_b1000 "$dorvi" -j 1 -d out "${batch1000[@]}"
  once base_b1000 "$base" -j 1 -d out "${batch1000[@]}"
  once dorvi_b100 "$dorvi" -j 1 -d out "${batch100[@]}"
  once pil_b100 "${pil[@]}" "${batch100[@]}"
  once im_b100_one "${im_one[@]}" "${batch100[@]}"
  once im_b100_calls "${im_calls[@]}" "${batch100[@]}"
  # Each start of the window timed as one process: a shell loop around it
  # would add its own forks to every run.
  once window "${show[@]}" photo.jpg
  once window_96mp "${show[@]}" photo-96mp.jpg
  once window_png "${show[@]}" photo.png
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
  printf '| %-44s | %-22s | %-22s | %-19s |\n' "$2" "$(echo "${walls[$1]}" | stat %.3f)" \
    "$(echo "${cpus[$1]:-}" | stat %.3f)" "$(echo "${mems[$1]:-}" | stat %.1f)"
}
peers() {  # PREFIX LABEL
  row "dorvi_$1" "$2: dorvi-convert"
  row "pil_$1" "$2: PIL"
  row "im_$1" "$2: ImageMagick"
}
echo
echo "Dorvi Bilderkonverter, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median (min-max) of $reps interleaved rounds, every command on one thread;"
echo "today's = dorvi-convert $baseline_rev (Qt reader); rows of single pictures"
echo "marked x10 are one run's share of ten runs in a row"
echo
echo "| job | wall s | CPU s | peak MiB |"
echo "|---|---|---|---|"
row djpeg "24 MP JPEG: djpeg, decode only (x10)"
row jpegtran "24 MP JPEG: jpegtran, entropy decoding only (x10)"
peers jpg "24 MP JPEG (dorvi x10)"
row base_jpg "24 MP JPEG: today's dorvi-convert (x10)"
row djpeg_prog "24 MP progressive JPEG: djpeg (x10)"
peers prog "24 MP progressive JPEG (dorvi x10)"
row djpeg_1mp "1 MP JPEG: djpeg (x10)"
peers 1mp "1 MP JPEG (dorvi x10)"
row djpeg_96mp "96 MP JPEG: djpeg"
peers 96mp "96 MP JPEG"
peers png "24 MP PNG, RGB (dorvi x10)"
row base_png "24 MP PNG, RGB: today's (x10)"
peers adam7 "24 MP PNG, interlaced (dorvi x10)"
peers gif "24 MP GIF, interlaced (dorvi x10)"
peers webp "24 MP WebP, lossy (dorvi x10)"
peers webpll "24 MP WebP, lossless (dorvi x10)"
row dorvi_tif "24 MP TIFF, uncompressed: dorvi-convert (x10)"
row base_tif "24 MP TIFF, uncompressed: today's (x10)"
row dorvi_start "50 x start-up (-V): dorvi-convert"
row base_start "50 x start-up (-V): today's"
row dorvi_calls "100 calls, one 600x400 JPEG each: dorvi-convert"
row base_calls "100 calls, one 600x400 JPEG each: today's"
row djpeg_calls "100 calls, one 600x400 JPEG each: djpeg"
row dorvi_b1000 "1000 JPEGs, one call: dorvi-convert"
row base_b1000 "1000 JPEGs, one call: today's"
row dorvi_b100 "100 PNGs, one call: dorvi-convert"
row pil_b100 "100 PNGs: PIL, one process"
row im_b100_one "100 PNGs: ImageMagick, one mogrify"
row im_b100_calls "100 PNGs: ImageMagick, 100 calls"
row window "the window, dorvi FILE until shown: 24 MP JPEG"
row window_96mp "the window, dorvi FILE until shown: 96 MP JPEG"
row window_png "the window, dorvi FILE until shown: 24 MP PNG"

check() { awk -v v="$2" -v t="$3" 'BEGIN { printf "  %-62s %7.2f (target <= %s) %s\n", ARGV[1], v, t, v <= t ? "met" : "MISSED" }' "$1"; }
show_ratio() { printf '  %-62s %7.2f (no target)\n' "$1" "$2"; }
echo
echo "today's targets (ratios of medians; CPU unless named):"
check "PNG: dorvi-convert / PIL" "$(ratio "$(c dorvi_png)" "$(c pil_png)")" 0.45
check "GIF: dorvi-convert / PIL" "$(ratio "$(c dorvi_gif)" "$(c pil_gif)")" 0.5
check "uncompressed TIFF: dorvi-convert / today's" "$(ratio "$(c dorvi_tif)" "$(c base_tif)")" 0.3
check "start-up: dorvi-convert / today's" "$(ratio "$(c dorvi_start)" "$(c base_start)")" 0.35
check "1000 JPEGs: dorvi-convert / today's" "$(ratio "$(c dorvi_b1000)" "$(c base_b1000)")" 0.6
check "the window until shown, 24 MP JPEG / djpeg" "$(ratio "$(c window)" "$(c djpeg)")" 0.9
check "the window until shown, 96 MP JPEG / djpeg" "$(ratio "$(c window_96mp)" "$(c djpeg_96mp)")" 0.9
check "the window's peak memory, 24 MP JPEG, MiB" "$(m window)" 40
check "the window's peak memory, 96 MP JPEG, MiB" "$(m window_96mp)" 40
for job in dorvi_jpg dorvi_png dorvi_tif dorvi_adam7 dorvi_gif dorvi_96mp; do check "peak memory of $job, MiB" "$(m $job)" 16; done
show_ratio "JPEG: dorvi-convert / djpeg (decoding whole)" "$(ratio "$(c dorvi_jpg)" "$(c djpeg)")"
# jpegtran writes its Huffman codes again and holds every coefficient: above
# djpeg here, so no floor to hold a target to, only a figure beside it.
show_ratio "JPEG: dorvi-convert / jpegtran -copy none" "$(ratio "$(c dorvi_jpg)" "$(c jpegtran)")"
show_ratio "progressive JPEG: dorvi-convert / djpeg" "$(ratio "$(c dorvi_prog)" "$(c djpeg_prog)")"
show_ratio "progressive JPEG: peak memory of dorvi-convert, MiB" "$(m dorvi_prog)"
show_ratio "PNG: dorvi-convert / today's" "$(ratio "$(c dorvi_png)" "$(c base_png)")"
show_ratio "100 calls: dorvi-convert / djpeg" "$(ratio "$(c dorvi_calls)" "$(c djpeg_calls)")"
echo "  (the page is measured by bench/web_bench.mjs)"
echo
echo "peers, CPU time (ratio > 1: dorvi-convert is faster):"
for p in jpg prog 1mp 96mp png adam7 gif webp webpll; do
  echo "  $p: PIL $(ratio "$(c pil_$p)" "$(c dorvi_$p)") x, ImageMagick $(ratio "$(c im_$p)" "$(c dorvi_$p)") x"
done
echo "  100 PNGs: PIL $(ratio "$(c pil_b100)" "$(c dorvi_b100)") x, one mogrify $(ratio "$(c im_b100_one)" "$(c dorvi_b100)") x, 100 ImageMagick calls $(ratio "$(c im_b100_calls)" "$(c dorvi_b100)") x"
