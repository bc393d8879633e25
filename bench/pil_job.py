#!/usr/bin/python3
"""The conversion done by PIL, in the form a Python user who knows PIL would
write it: open, fit into 128 x 160 by nearest neighbour on the picture's own
mode (palette, grey, RGB, with or without alpha), only then alpha over white,
the mean of the channels as grey, and the four levels of the thresholds
191, 127, 63 by a lookup table; raw grey bytes out. A peer for bench/compare.sh.

    pil_job.py OUT_DIR PICTURE...
"""
import os
import struct
import sys

from PIL import Image


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def fit_size(w, h):
    if w <= 128 and h <= 160:
        return w, h
    r = f32(w / h)
    if f32(128 / 160) > r:
        return round(160 * r), 160
    return 128, round(128 / r)


# Mean brightness to level: a lookup table, the fast way in PIL.
LEVELS = [255 if b > 191 else 170 if b > 127 else 85 if b > 63 else 0 for b in range(256)]
MEAN = (1 / 3, 1 / 3, 1 / 3, 0)


def convert(path, out_dir):
    with Image.open(path) as im:
        small = im.resize(fit_size(*im.size), Image.NEAREST)
    if small.mode == "P" and "transparency" in small.info:
        small = small.convert("RGBA")
    if small.mode in ("RGBA", "LA", "PA"):
        white = Image.new("RGBA", small.size, (255, 255, 255, 255))
        small = Image.alpha_composite(white, small.convert("RGBA")).convert("RGB")
    mean = small if small.mode == "L" else small.convert("RGB").convert("L", MEAN)
    grey = mean.point(LEVELS)
    name = os.path.splitext(os.path.basename(path))[0] + ".raw"
    with open(os.path.join(out_dir, name), "wb") as out:
        out.write(grey.tobytes())


def main():
    out_dir = sys.argv[1]
    for path in sys.argv[2:]:
        convert(path, out_dir)


if __name__ == "__main__":
    main()
