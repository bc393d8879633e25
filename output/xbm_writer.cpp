#include "output/xbm_writer.h"

#include "common/errors.h"
#include "output/include_writer.h"

std::string xbmText(const GreyPicture& grey, std::string_view arrayName, const PixelLayout& layout)
{
    if (layout.levels != 2) throw Error("an XBM file holds two levels, not " + std::to_string(layout.levels));
    const std::string name = safeArrayName(arrayName);
    const std::string bytes = packedBytes(grey, kXbmLayout);
    std::string out = "#define " + name + "_width " + std::to_string(grey.width()) + "\n";
    out += "#define " + name + "_height " + std::to_string(grey.height()) + "\n";
    out += "static unsigned char " + name + "_bits[] = {";
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Twelve bytes a line, as X11's bitmap program writes them.
        out += i % 12 == 0 ? "\n   " : " ";
        out += "0x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
        if (i + 1 < bytes.size()) out += ',';
    }
    out += " };\n";
    return out;
}
