#include "output/micropython_writer.h"

#include "common/errors.h"
#include "output/include_writer.h"

FramebufFormat framebufFormat(const PixelLayout& l, int width)
{
    if (l.planes != 1) return {{}, "framebuf has no format of two planes; leave --planes out"};
    const bool msb = l.bitOrder == BitOrder::Msb;
    // framebuf starts every row on a new byte; rows that run on are the same where they fill whole bytes.
    const bool rowsOnBytes = l.rowAlign >= 8 || width % (8 / l.bpp) == 0;
    if (l.scan == Scan::Pages) {
        if (l.bpp == 1 && !msb) return {"MONO_VLSB", {}};
        return {{},
                "framebuf's vertical bytes (MONO_VLSB) hold 1 bit a pixel, the top pixel in the lowest bit; "
                "give --levels 2 --bpp 1 --bit-order lsb"};
    }
    if (l.scan == Scan::Columns) return {{}, "framebuf has no format of columns; give --scan rows or pages"};
    if (!rowsOnBytes) return {{}, "framebuf starts each row on a new byte; add --row-align 8"};
    switch (l.bpp) {
        case 1:
            return {msb ? "MONO_HLSB" : "MONO_HMSB", {}};
        case 2:
            if (!msb) return {"GS2_HMSB", {}};
            return {{}, "framebuf's GS2_HMSB has the first pixel in the lowest bits; give --bit-order lsb"};
        case 4:
            if (msb) return {"GS4_HMSB", {}};
            return {{}, "framebuf's GS4_HMSB has the first pixel in the high nibble; give --bit-order msb"};
        default:
            return {"GS8", {}};
    }
}

namespace {

// A Python comment ends at the line's end: no control character may stand in it.
std::string commentText(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = '?';
    }
    return out;
}

}  // namespace

std::string micropythonText(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                            const PixelLayout& layout)
{
    requireValidLayout(layout);
    const FramebufFormat format = framebufFormat(layout, grey.width());
    if (format.name.empty()) throw Error(format.problem);
    const std::string name = safeArrayName(arrayName);
    const LayoutGeometry g = layoutGeometry(layout, grey.width(), grey.height());
    // framebuf's stride counts pixels: a row's bits over the bits of one, the width for vertical bytes.
    const std::uint64_t stride = layout.scan == Scan::Pages
                                     ? static_cast<std::uint64_t>(grey.width())
                                     : g.strideBits / static_cast<std::uint64_t>(layout.bpp);
    const std::string bytes = packedBytes(grey, layout);

    std::string out = "# Picture from " + commentText(sourceName) + "\n";
    out += "# " + layoutDescription(layout) + "\n";
    out += "import framebuf\n\n";
    out += name + "_width = " + std::to_string(grey.width()) + "\n";
    out += name + "_height = " + std::to_string(grey.height()) + "\n";
    out += name + "_data = bytearray(";
    static const char kHex[] = "0123456789abcdef";
    // Sixteen bytes a line, each as \xNN: nothing in the data can end the literal.
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        out += "\n    b'";
        for (std::size_t j = i; j < std::min(bytes.size(), i + 16); ++j) {
            const auto b = static_cast<unsigned char>(bytes[j]);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        out += "'";
    }
    if (bytes.empty()) out += "b''";
    out += "\n)\n";
    out += name + "_fb = framebuf.FrameBuffer(" + name + "_data, " + name + "_width, " + name +
           "_height, framebuf." + std::string(format.name) + ", " + std::to_string(stride) + ")\n";
    return out;
}
