#pragma once
// A C file of LVGL's image descriptor for the picture, as LVGL's own image
// converter writes them: the data array, then the descriptor that names it.
// LVGL 9's lv_image_dsc_t: LV_COLOR_FORMAT_I1, I2 or I4 for two, four or
// sixteen levels, the palette first (each level's grey as blue, green, red,
// alpha), then rows of whole bytes, the first pixel in the highest bits, each
// pixel its level; with --bpp 8 LV_COLOR_FORMAT_L8, a grey byte a pixel and no
// palette. LVGL 8's lv_img_dsc_t the same as LV_IMG_CF_INDEXED_1BIT, 2BIT or 4BIT.

#include <string>
#include <string_view>

#include "common/grey_levels.h"
#include "output/include_writer.h"
#include "output/pixel_layout.h"

// The layout of the pixels after the palette: `levels` levels in 1, 2 or 4
// bits (or 8: grey values), msb first, rows byte-aligned.
PixelLayout lvglLayout(int levels, bool greyBytes);

// The file's text; `arrayName` passes through safeArrayName and names the
// descriptor (its data NAME_map). Throws Error for LVGL 8 with a byte a pixel.
std::string lvglText(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                     const IncludeLayout& layout);
