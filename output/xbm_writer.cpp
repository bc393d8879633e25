/*
 * Turns a two-level picture into X11 bitmap text and reads such text back. Writing packs the
 * picture with kXbmLayout and prints the bytes as hex between braces, after the two size defines.
 * Reading goes the other way: it takes the sizes first, then the numbers between the braces, and
 * unpacks them once their count matches the sizes. Both directions share kXbmLayout, so a change
 * to it moves writer and reader together.
 */
#include "output/xbm_writer.h"

#include <charconv>

#include "common/errors.h"
#include "output/include_writer.h"

std::string xbmText(const GreyPicture& grey, std::string_view arrayName, const PixelLayout& layout)
{
    if (layout.levels != 2) throw Error("an XBM file holds two levels, not " + std::to_string(layout.levels));
    const std::string name = safeArrayName(arrayName);
    // The caller's layout is asked for its level count alone; bit order, codes and alignment come
    // from kXbmLayout. A row of 10 pixels thus takes 2 bytes, the last 6 bits of the second
    // unused.
    const std::string bytes = packedBytes(grey, kXbmLayout);
    std::string out = "#define " + name + "_width " + std::to_string(grey.width()) + "\n";
    out += "#define " + name + "_height " + std::to_string(grey.height()) + "\n";
    out += "static unsigned char " + name + "_bits[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Twelve bytes a line, as X11's bitmap program writes them.
        out += i % 12 == 0 ? "\n   " : " ";
        out += "0x";
        appendHexDigits(out, static_cast<std::uint8_t>(bytes[i]));
        if (i + 1 < bytes.size()) out += ',';
    }
    out += " };\n";
    return out;
}

namespace {

// The number after the first "#define ..._<what> " in `text`.
int defineValue(std::string_view text, std::string_view what)
{
    // A define whose name ends otherwise is passed over; 8 is the length of "#define ", so the
    // blank found next ends the name. The first name that fits decides: a value that is no number
    // or lies outside 0..65535 ends the search with the error below.
    for (std::size_t at = text.find("#define "); at != std::string_view::npos;
         at = text.find("#define ", at + 1)) {
        const std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
        const std::size_t blank = line.find(' ', 8);
        if (blank == std::string_view::npos || !line.substr(8, blank - 8).ends_with(what)) continue;
        line.remove_prefix(blank + 1);
        int value = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (ec != std::errc() || value < 0 || value > 65535) break;
        return value;
    }
    throw Error("no \"#define NAME" + std::string(what) + " N\" in the XBM file");
}

}  // namespace

GreyPicture readXbmText(std::string_view text)
{
    const int width = defineValue(text, "_width");
    const int height = defineValue(text, "_height");
    const std::size_t open = text.find('{');
    const std::size_t close = text.find('}', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos)
        throw Error("the XBM file has no bytes between \"{\" and \"}\"");
    std::vector<std::uint8_t> data;
    std::string_view rest = text.substr(open + 1, close - open - 1);
    while (true) {
        const std::size_t start = rest.find_first_not_of(" \t\r\n,");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        unsigned value = 0;
        const bool hex = rest.starts_with("0x") || rest.starts_with("0X");
        const char* first = rest.data() + (hex ? 2 : 0);
        // from_chars takes no 0x prefix, so the digits start behind it. It stops at the first
        // character that is no digit, and the next round goes on from there.
        const auto [ptr, ec] = std::from_chars(first, rest.data() + rest.size(), value, hex ? 16 : 10);
        if (ec != std::errc() || ptr == first || value > 255)
            throw Error("byte " + std::to_string(data.size() + 1) + " of the XBM file is no byte");
        data.push_back(static_cast<std::uint8_t>(value));
        rest.remove_prefix(static_cast<std::size_t>(ptr - rest.data()));
    }
    const std::uint64_t expected = layoutGeometry(kXbmLayout, width, height).totalBytes;
    if (data.size() != expected)
        throw Error("the XBM file holds " + std::to_string(data.size()) + " bytes; " + std::to_string(width) +
                    "x" + std::to_string(height) + " takes " + std::to_string(expected));
    // The count check above rules out kMissingBits, and the codes are 0 and 1, so each value is
    // the level itself.
    const std::vector<std::uint16_t> values = unpackedValues(data, kXbmLayout, width, height);
    GreyPicture grey(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.setLevel(x, y, static_cast<std::uint8_t>(values[static_cast<std::size_t>(y * width + x)]));
    return grey;
}
