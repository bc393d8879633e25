/*
 * Turns a grey picture into C source for LVGL. The caller's layout supplies only the level count,
 * the greys, the LVGL version and whether a pixel takes a whole byte; lvglLayout then sets the
 * packing itself, so the caller's codes and bit order play no part. lvglText picks the format
 * macro from these, packs the pixels, and prints palette and pixels into one array, which the
 * descriptor after it points to.
 */
#include "output/lvgl_writer.h"

#include "common/errors.h"

PixelLayout lvglLayout(int levels, bool greyBytes)
{
    PixelLayout l{.codes = plainCodes(levels),
                  .bpp = greyBytes ? 8 : fewestBits(levels),
                  .bitOrder = BitOrder::Msb,
                  .rowAlign = 8,
                  .sizeBytes = 0,
                  .levels = levels};
    // Replaces the level numbers by grey values, since this form has no palette to look a level up
    // in: four levels become 255, 170, 85 and 0.
    if (greyBytes) l.codes = greyValueCodes(8, levels);
    return l;
}

namespace {

void appendHex(std::string& out, unsigned byte)
{
    out += "0x";
    appendHexDigits(out, static_cast<std::uint8_t>(byte));
    out += ',';
}

}  // namespace

std::string lvglText(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                     const IncludeLayout& layout)
{
    const PixelLayout& pixels = layout.pixels;
    // Only a depth of 8 is taken from the caller. With two levels and --bpp 4 the pixels still go
    // out in the 1-bit indexed form.
    const bool greyBytes = pixels.bpp == 8;
    const bool nine = layout.lvglVersion == 9;
    if (greyBytes && !nine) throw Error("LVGL 8 has no grey format of a byte a pixel; leave --bpp 8 out");
    const int levels = pixels.levels;
    const char* format = nullptr;
    if (nine) {
        format = greyBytes               ? "LV_COLOR_FORMAT_L8"
                 : levels == 2           ? "LV_COLOR_FORMAT_I1"
                 : levels == kLevelCount ? "LV_COLOR_FORMAT_I2"
                                         : "LV_COLOR_FORMAT_I4";
    } else {
        format = levels == 2             ? "LV_IMG_CF_INDEXED_1BIT"
                 : levels == kLevelCount ? "LV_IMG_CF_INDEXED_2BIT"
                                         : "LV_IMG_CF_INDEXED_4BIT";
    }
    // The same layout goes to packedBytes and layoutGeometry, so that the stride written below is
    // the one the bytes were packed with.
    const PixelLayout packed = lvglLayout(levels, greyBytes);
    const std::string bytes = packedBytes(grey, packed);
    const LayoutGeometry g = layoutGeometry(packed, grey.width(), grey.height());
    const std::string name = safeArrayName(arrayName);

    std::string out = "/* Picture from " + commentSafe(sourceName) + " */\n";
    out += "/* " + std::to_string(grey.width()) + " x " + std::to_string(grey.height()) + ", " +
           std::to_string(levels) + " levels, LVGL " + std::to_string(layout.lvglVersion) + ": " + format +
           " */\n";
    out += "#include \"lvgl.h\"\n\n";
    out += "#ifndef LV_ATTRIBUTE_MEM_ALIGN\n#define LV_ATTRIBUTE_MEM_ALIGN\n#endif\n\n";
    out += "static const LV_ATTRIBUTE_MEM_ALIGN uint8_t " + name + "_map[] = {\n";
    if (!greyBytes) {
        out += "    /* the palette: each level's grey, as blue, green, red, alpha */\n";
        // Entry k must be level k's grey, because the packed pixels hold the level numbers of
        // plainCodes as indexes into this table.
        for (int k = 0; k < levels; ++k) {
            const unsigned v = layout.greys[static_cast<std::size_t>(k)];
            out += "   ";
            for (const unsigned byte : {v, v, v, 255u}) {
                out += ' ';
                appendHex(out, byte);
            }
            out += '\n';
        }
    }
    // The division leaves no remainder, as rowAlign 8 makes each row whole bytes: ten pixels of 2
    // bits take 20 bits, padded to 24, a stride of 3.
    const auto stride = static_cast<std::size_t>(g.strideBits / 8);
    out += "    /* the pixels: rows of " + std::to_string(stride) +
           " bytes, the first pixel in the highest bits */\n";
    for (std::size_t row = 0; row * stride < bytes.size() && stride > 0; ++row) {
        out += "   ";
        for (std::size_t i = row * stride; i < (row + 1) * stride; ++i) {
            out += ' ';
            appendHex(out, static_cast<unsigned char>(bytes[i]));
        }
        out += '\n';
    }
    out += "};\n\n";
    // The version 8 branch writes no stride.
    if (nine) {
        out += "const lv_image_dsc_t " + name + " = {\n";
        out += "    .header.magic = LV_IMAGE_HEADER_MAGIC,\n";
        out += std::string("    .header.cf = ") + format + ",\n";
        out += "    .header.flags = 0,\n";
        out += "    .header.w = " + std::to_string(grey.width()) + ",\n";
        out += "    .header.h = " + std::to_string(grey.height()) + ",\n";
        out += "    .header.stride = " + std::to_string(stride) + ",\n";
    } else {
        out += "const lv_img_dsc_t " + name + " = {\n";
        out += std::string("    .header.cf = ") + format + ",\n";
        out += "    .header.always_zero = 0,\n";
        out += "    .header.reserved = 0,\n";
        out += "    .header.w = " + std::to_string(grey.width()) + ",\n";
        out += "    .header.h = " + std::to_string(grey.height()) + ",\n";
    }
    // The size counts the palette too: a 10 x 2 picture of four levels has 16 palette bytes and 6
    // pixel bytes, 22 in all.
    out += "    .data_size = sizeof(" + name + "_map),\n";
    out += "    .data = " + name + "_map,\n";
    out += "};\n";
    return out;
}
