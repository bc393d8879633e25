#!/usr/bin/env bash
# The LVGL files compiled as C with warnings as errors against LVGL's
# documented descriptor (lvgl9/lvgl.h, lvgl8/lvgl.h), their pixels unpacked
# by LVGL's rule (lvgl_reader.c) and held to the BMP dorvi-convert wrote of
# the same picture, through ImageMagick: every format, odd widths.
# Usage: lvgl_compile_test.sh DORVI_CONVERT SAMPLES
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/packaging/lib.sh
source "$here/../packaging/lib.sh"
convert=$(realpath "$1")
samples=$(realpath "$2")
need convert gcc
cd "$work"
status=0
while read -r version options; do
  # shellcheck disable=SC2086 # the options are words
  "$convert" --format lvgl --lvgl "$version" --name pic --frame 37x23 --dither floyd-steinberg $options \
    -o picture.c -b picture.bmp "$samples/gradient.jpg"
  define=()
  [ "$version" = 8 ] && define=(-DLVGL8)
  if ! gcc -std=c99 -Wall -Wextra -Werror "${define[@]}" -I "$here/lvgl$version" -I . \
      -o reader "$here/lvgl_reader.c" 2>compile.log; then
    echo "FAIL: LVGL $version $options: the file does not compile:"; cat compile.log
    status=1
    continue
  fi
  if ! ./reader >picture.pgm; then
    echo "FAIL: LVGL $version $options: the descriptor does not read (exit $?)"
    status=1
    continue
  fi
  convert picture.pgm -depth 8 gray:lvgl.grey
  convert picture.bmp -depth 8 -colorspace gray gray:bmp.grey
  if ! cmp -s lvgl.grey bmp.grey; then
    echo "FAIL: LVGL $version $options: other pixels than the BMP's"
    status=1
  fi
done <<'CASES'
9 --levels 2
9
9 --levels 16
9 --levels 16 --bpp 8
9 --greys 250,160,90,10
8 --levels 2
8
8 --levels 16
CASES
[ $status -eq 0 ] && echo "PASS: every LVGL file compiles and reads back as its picture"
exit $status
