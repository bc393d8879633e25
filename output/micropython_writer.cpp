#include "output/micropython_writer.h"

#include <charconv>

#include "common/errors.h"
#include "output/include_writer.h"

// The tests run from the planes to the bit depth, and the first that fails gives the message. A
// result holds either a name or a problem, so callers test the name for being empty.
FramebufFormat framebufFormat(const PixelLayout& l, int width)
{
    if (l.planes != 1) return {{}, "framebuf has no format of two planes; leave --planes out"};
    const bool msb = l.bitOrder == BitOrder::Msb;
    // framebuf starts every row on a new byte; rows that run on are the same where they fill whole bytes.
    const bool rowsOnBytes = l.rowAlign >= 8 || width % (8 / l.bpp) == 0;
    // Pages are settled before the row test, as vertical bytes have no rows of their own to align.
    if (l.scan == Scan::Pages) {
        if (l.bpp == 1 && !msb) return {"MONO_VLSB", {}};
        return {{},
                "framebuf's vertical bytes (MONO_VLSB) hold 1 bit a pixel, the top pixel in the lowest bit; "
                "give --levels 2 --bpp 1 --bit-order lsb"};
    }
    if (l.scan == Scan::Columns) return {{}, "framebuf has no format of columns; give --scan rows or pages"};
    // At 1 bit a pixel, a width of 16 fills two bytes and passes without alignment; a width of 10
    // leaves 2 bits over and needs --row-align 8.
    if (!rowsOnBytes) return {{}, "framebuf starts each row on a new byte; add --row-align 8"};
    switch (l.bpp) {
        case 1:
            // The names run against this code's terms: framebuf's MONO_HLSB has the leftmost pixel
            // in bit 7, which is msb first here.
            return {msb ? "MONO_HLSB" : "MONO_HMSB", {}};
        case 2:
            if (!msb) return {"GS2_HMSB", {}};
            return {{}, "framebuf's GS2_HMSB has the first pixel in the lowest bits; give --bit-order lsb"};
        case 4:
            if (msb) return {"GS4_HMSB", {}};
            return {{}, "framebuf's GS4_HMSB has the first pixel in the high nibble; give --bit-order msb"};
        default:
            // A sample fills the byte at this depth, so the bit order makes no difference.
            return {"GS8", {}};
    }
}

std::string micropythonText(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                            const PixelLayout& layout)
{
    // Must come before framebufFormat, which divides by the bits of a pixel.
    requireValidLayout(layout);
    const FramebufFormat format = framebufFormat(layout, grey.width());
    if (format.name.empty()) throw Error(format.problem);
    const std::string name = safeArrayName(arrayName);
    // Padding reaches the FrameBuffer through the stride: five pixels of 2 bits with --row-align
    // 16 take 10 bits, padded to 16, which gives a stride of 8 pixels for a width of 5.
    const LayoutGeometry g = layoutGeometry(layout, grey.width(), grey.height());
    // framebuf's stride counts pixels: a row's bits over the bits of one, the width for vertical bytes.
    const std::uint64_t stride = layout.scan == Scan::Pages
                                     ? static_cast<std::uint64_t>(grey.width())
                                     : g.strideBits / static_cast<std::uint64_t>(layout.bpp);
    const std::string bytes = packedBytes(grey, layout);

    std::string out = "# Picture from " + commentSafe(sourceName) + "\n";
    // This must stay the second line, in layoutDescription's exact wording, or the file can't be
    // read back.
    out += "# " + layoutDescription(layout) + "\n";
    out += "import framebuf\n\n";
    out += name + "_width = " + std::to_string(grey.width()) + "\n";
    out += name + "_height = " + std::to_string(grey.height()) + "\n";
    out += name + "_data = bytearray(";
    // Sixteen bytes a line, each as \xNN: nothing in the data can end the literal.
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        out += "\n    b'";
        for (std::size_t j = i; j < std::min(bytes.size(), i + 16); ++j) {
            out += "\\x";
            appendHexDigits(out, static_cast<std::uint8_t>(bytes[j]));
        }
        out += "'";
    }
    if (bytes.empty()) out += "b''";
    out += "\n)\n";
    out += name + "_fb = framebuf.FrameBuffer(" + name + "_data, " + name + "_width, " + name +
           "_height, framebuf." + std::string(format.name) + ", " + std::to_string(stride) + ")\n";
    return out;
}

namespace {

// The number after "_<what> = " at a line's start, as micropythonText writes it.
int assignedValue(std::string_view text, std::string_view what)
{
    const std::string key = std::string(what) + " = ";
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        // Passes over comment lines, since the source's name may itself contain such text. On the
        // first line rfind finds nothing, and npos + 1 wraps to 0, the start of the text.
        if (at > 0 && text[text.rfind('\n', at) + 1] == '#') continue;
        int value = 0;
        const char* first = text.data() + at + key.size();
        const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
        // A match without a number from 0 to 65535 isn't an error yet: the search goes on to the
        // next one, and only running out of matches throws.
        if (ec == std::errc() && ptr != first && value >= 0 && value <= 65535) return value;
    }
    throw Error("no \"NAME" + std::string(what) + " = N\" in the MicroPython file");
}

// Gives -1 for a character that is no hex digit; the caller must test for it before it combines
// two digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

IncludeFile readMicropythonText(std::string_view text)
{
    IncludeFile file;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a line feed ends at the text's end, as min turns npos into the size.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 2 || !lines[0].starts_with("# Picture from ") || !lines[1].starts_with("# "))
        throw Error("expected \"# Picture from SOURCE\" and the layout's comment as the first two lines");
    // 15 is the length of "# Picture from ". The name comes back as commentSafe wrote it.
    file.sourceName = std::string(lines[0].substr(15));
    // Dressed as the C comment that parseLayoutHeaderLine expects, so that one parser serves both
    // kinds of file.
    const std::optional<PixelLayout> layout =
        parseLayoutHeaderLine("/* " + std::string(lines[1].substr(2)) + " */");
    if (!layout) throw Error("line 2 names no layout: " + std::string(lines[1]));
    file.layout = *layout;
    file.layoutNamed = true;
    const int width = assignedValue(text, "_width");
    const int height = assignedValue(text, "_height");
    std::vector<std::uint8_t> data;
    // Joins the literals in file order. Each pass leaves the position on a closing quote, from
    // where the next search starts.
    for (std::size_t at = text.find("b'"); at != std::string_view::npos; at = text.find("b'", at)) {
        at += 2;
        // The bound keeps both digits inside the text. For example \xA5 gives 10 * 16 + 5 = 165.
        while (at + 3 < text.size() && text[at] == '\\' && text[at + 1] == 'x') {
            const int high = hexDigit(text[at + 2]);
            const int low = hexDigit(text[at + 3]);
            if (high < 0 || low < 0) throw Error("a byte of the bytearray is no \\xNN");
            data.push_back(static_cast<std::uint8_t>(high * 16 + low));
            at += 4;
        }
        if (at >= text.size() || text[at] != '\'')
            throw Error("the bytearray holds other text than \\xNN bytes");
    }
    // The count must match exactly, padding included: 10 x 3 at 1 bit, byte-aligned, takes 2 bytes
    // a row and 6 in all. With it met, unpackedValues finds every byte it asks for.
    const std::uint64_t expected = layoutGeometry(file.layout, width, height).totalBytes;
    if (data.size() != expected)
        throw Error("the bytearray holds " + std::to_string(data.size()) + " bytes; " +
                    std::to_string(width) + "x" + std::to_string(height) + " in its layout takes " +
                    std::to_string(expected));
    const std::array<std::uint8_t, 256> levelOf = levelsOfCodes(file.layout);
    const std::vector<std::uint16_t> values = unpackedValues(data, file.layout, width, height);
    file.grey.resize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t level = levelOf[values[static_cast<std::size_t>(y * width + x)] & 0xFF];
            // levelsOfCodes marks a code that belongs to no level with kMaxLevels, which is one
            // past the highest level.
            if (level == kMaxLevels)
                throw Error("pixel " + std::to_string(x + 1) + " of row " + std::to_string(y) +
                            " holds no code of " + layoutDescription(file.layout));
            file.grey.setLevel(x, y, level);
        }
    }
    return file;
}
