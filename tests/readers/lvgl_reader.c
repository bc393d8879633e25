/* Reads the descriptor `pic` of a file dorvi-convert wrote for LVGL, included
 * here, by LVGL's own rule for its formats (lv_bin_decoder.c's
 * decode_indexed_line: the palette first, then rows of `stride` bytes, pixel
 * x of an I1 row at bit 7 - x % 8, of I2 at 6 - 2 (x % 4), of I4 at
 * 4 - 4 (x % 2); L8 a grey byte a pixel) and writes the picture as a PGM. */
#include <stdio.h>

#include "picture.c"

int main(void)
{
#ifdef LVGL8
    const lv_img_dsc_t * d = &pic;
    const unsigned bpp = d->header.cf == LV_IMG_CF_INDEXED_1BIT ? 1 : d->header.cf == LV_IMG_CF_INDEXED_2BIT ? 2 : 4;
    const unsigned stride = (d->header.w * bpp + 7) / 8;
    const unsigned palette = 1u << bpp;
#else
    const lv_image_dsc_t * d = &pic;
    if (d->header.magic != LV_IMAGE_HEADER_MAGIC) return 2;
    const unsigned bpp = d->header.cf == LV_COLOR_FORMAT_I1 ? 1 : d->header.cf == LV_COLOR_FORMAT_I2 ? 2
                         : d->header.cf == LV_COLOR_FORMAT_I4 ? 4 : 8;
    const unsigned stride = d->header.stride;
    const unsigned palette = bpp == 8 ? 0 : 1u << bpp;
#endif
    const unsigned w = d->header.w;
    const unsigned h = d->header.h;
    if (d->data_size != palette * 4 + stride * h) return 3;
    const uint8_t * pixels = d->data + palette * 4;
    printf("P5\n%u %u\n255\n", w, h);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const unsigned bit = x * bpp;
            const unsigned v = (pixels[y * stride + bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            if (palette == 0) {
                putchar((int)v);
                continue;
            }
            const uint8_t * c = d->data + 4 * v; /* blue, green, red, alpha */
            if (c[0] != c[1] || c[1] != c[2] || c[3] != 255) return 4;
            putchar(c[0]);
        }
    }
    return 0;
}
