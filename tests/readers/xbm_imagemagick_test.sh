#!/usr/bin/env bash
# XBM files read back by ImageMagick, as X11 and GIMP read them: every pixel
# black where the picture dorvi-convert made (its BMP) is black, white where
# it is white; pictures of odd widths, so that each row's padding counts.
# Usage: xbm_imagemagick_test.sh DORVI_CONVERT SAMPLES
# shellcheck source=tests/packaging/lib.sh
source "$(dirname "$0")/../packaging/lib.sh"
convert=$(realpath "$1")
samples=$(realpath "$2")
need convert
cd "$work"
status=0
while read -r picture options; do
  # shellcheck disable=SC2086 # the options are words
  "$convert" --levels 2 --format xbm $options -o x.xbm -b x.bmp "$samples/$picture"
  convert x.xbm -depth 8 gray:xbm.grey
  convert x.bmp -depth 8 -colorspace gray gray:bmp.grey
  if ! cmp -s xbm.grey bmp.grey; then
    echo "FAIL: $picture $options: ImageMagick reads other pixels from the XBM file"
    status=1
  fi
  if ! grep -q '^#define x_width ' x.xbm; then
    echo "FAIL: $picture $options: no x_width define"
    status=1
  fi
done <<'CASES'
gradient.jpg --frame 37x23 --dither floyd-steinberg
portrait.tif --frame 13x40 --dither bayer8
stripes.bmp
transparent-circle.png --frame 9x9 --invert
CASES
[ $status -eq 0 ] && echo "PASS: every XBM file reads back as its picture"
exit $status
