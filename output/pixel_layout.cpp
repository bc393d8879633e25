/*
 * Describes how pixels lie in bytes, and packs, unpacks, names and parses such layouts.
 * layoutGeometry is the base: packing, unpacking and pixelByte all take their strides and plane
 * sizes from it, so a change there moves every pixel in step. Packing runs in two stages, codes
 * relative to white ORed into zeroed bytes and then one XOR with white's pattern over each plane,
 * which also fills the padding. The text side is a pair: parseLayoutHeaderLine accepts just what
 * layoutHeaderLine writes. Most functions assume a valid layout and don't check it, so
 * requireValidLayout or isValidLayout has to come first.
 */
#include "output/pixel_layout.h"

#include <algorithm>
#include <charconv>

#include "common/errors.h"
#include "common/number_list.h"

namespace {

constexpr bool isOneOf(int value, std::initializer_list<int> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Calls visit(pixel index in row order, bit offset in the first plane) for
// every pixel, in an order that reads the picture and writes the data in
// runs: columns in strips of kStrip (a column alone would touch a new cache
// line for every pixel of a large picture), pages row by row within the page.
// A pixel's sample in plane p lies p * planeBytes bytes further on.
template <typename Visit>
void forEachPixel(const PixelLayout& layout, int width, int height, Visit&& visit)
{
    const LayoutGeometry g = layoutGeometry(layout, width, height);
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto bits = static_cast<std::uint64_t>(sampleBits(layout));
    switch (layout.scan) {
        case Scan::Rows:
            for (std::size_t y = 0; y < h; ++y) {
                // The offset is in bits: with a stride of 24 and 2-bit samples, pixel 5 of row 2
                // starts at 48 + 10 = 58, which is byte 7, two bits in.
                const std::uint64_t line = y * g.strideBits;
                for (std::size_t x = 0; x < w; ++x) visit(y * w + x, line + x * bits);
            }
            break;
        case Scan::Columns: {
            constexpr std::size_t kStrip = 256;
            for (std::size_t x0 = 0; x0 < w; x0 += kStrip) {
                const std::size_t x1 = std::min(w, x0 + kStrip);
                for (std::size_t y = 0; y < h; ++y) {
                    // The index counts along rows while the offset counts along columns, so the
                    // two advance differently.
                    for (std::size_t x = x0; x < x1; ++x) visit(y * w + x, x * g.strideBits + y * bits);
                }
            }
            break;
        }
        case Scan::Pages: {
            const std::size_t perByte = 8 / static_cast<std::size_t>(bits);
            for (std::size_t y = 0; y < h; ++y) {
                // The row picks the page and the bit within its bytes, the column picks the byte.
                // At 1 bit and width 10, pixel (3, 9) gives 80 + 1 + 24 = 105, which is bit 1 of
                // byte 13.
                const std::uint64_t page = (y / perByte) * w * 8 + (y % perByte) * bits;
                for (std::size_t x = 0; x < w; ++x) visit(y * w + x, page + x * 8);
            }
            break;
        }
    }
}

// Rows packed as they are read, a byte kept in a register until it is full:
// the common case, and the one the window's file takes. Bits is the sample's
// width; with two planes each pixel gives a bit to each.
template <bool Msb, unsigned Bits, bool TwoPlanes>
void packRows(const GreyPicture& grey, const std::array<std::array<std::uint8_t, kMaxLevels>, 2>& samples,
              const LayoutGeometry& g, unsigned char* out)
{
    const auto w = static_cast<std::size_t>(grey.width());
    const std::size_t planeBytes = static_cast<std::size_t>(g.planeBytes);
    // Rows that run on continue the byte the row before left partial.
    const bool runOn = g.strideBits % 8 != 0;
    const std::uint8_t* s0 = samples[0].data();
    const std::uint8_t* s1 = samples[1].data();
    unsigned char* p = out;
    unsigned acc0 = 0;
    unsigned acc1 = 0;
    unsigned n = 0;
    // Writes the gathered bits to both planes and starts a new byte. A partial byte with msb first
    // is moved up so that its samples begin at the top: 6 bits gathered are shifted by 2. With lsb
    // first they already sit at the low end.
    const auto flush = [&] {
        const unsigned shift = Msb ? 8 - n : 0;
        p[0] = static_cast<unsigned char>(acc0 << shift);
        if (TwoPlanes) p[planeBytes] = static_cast<unsigned char>(acc1 << shift);
        ++p;
        acc0 = acc1 = n = 0;
    };
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* row = grey.row(y);
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t level = row[x];
            if (Msb) {
                // The first sample ends up highest here and lowest in the other branch: the 2-bit
                // samples 3, 0, 2, 1 make 0xC9 with msb first and 0x63 with lsb first.
                acc0 = (acc0 << Bits) | s0[level];
                if (TwoPlanes) acc1 = (acc1 << 1) | s1[level];
            } else {
                acc0 |= static_cast<unsigned>(s0[level]) << n;
                if (TwoPlanes) acc1 |= static_cast<unsigned>(s1[level]) << n;
            }
            n += Bits;
            // The count meets 8 exactly, because the sample widths 1, 2, 4 and 8 all divide it.
            if (n == 8) flush();
        }
        if (!runOn) {
            if (n > 0) flush();
            // Set from the row number rather than stepped, to pass over alignment bytes. Ten 1-bit
            // pixels with 32-bit alignment fill 2 bytes, and the next row starts at byte 4; the
            // bytes between stay zero for padWithWhite.
            p = out + static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(g.strideBits / 8);
        }
    }
    // Rows that run on may leave their last byte partial; whole-byte rows have nothing left by
    // now.
    if (n > 0) flush();
}

// Vertical bytes, each made whole in a register from the pixels of up to
// 8 / bits rows that it holds: the pages, and columns whose lines start on a
// byte (a column's byte i holds its rows i * 8 / bits onwards), so that the
// picture is read row by row and every byte is written once.
template <bool TwoPlanes>
void packVertical(const GreyPicture& grey, const PixelLayout& layout,
                  const std::array<std::array<std::uint8_t, kMaxLevels>, 2>& samples, const LayoutGeometry& g,
                  unsigned char* out)
{
    const auto w = static_cast<std::size_t>(grey.width());
    const auto h = static_cast<std::size_t>(grey.height());
    const auto bits = static_cast<unsigned>(sampleBits(layout));
    const std::size_t perByte = 8 / bits;
    const std::size_t planeBytes = static_cast<std::size_t>(g.planeBytes);
    const bool columns = layout.scan == Scan::Columns;
    const std::size_t columnBytes = static_cast<std::size_t>(g.strideBits / 8);
    // Each row's place within the byte, worked out once. For 2-bit samples it is 6, 4, 2, 0 with
    // msb first and 0, 2, 4, 6 with lsb first.
    unsigned shifts[8] = {};
    for (std::size_t j = 0; j < perByte; ++j) {
        const auto at = static_cast<unsigned>(j) * bits;
        shifts[j] = layout.bitOrder == BitOrder::Msb ? 8 - bits - at : at;
    }
    const std::uint8_t* s0 = samples[0].data();
    const std::uint8_t* s1 = samples[1].data();
    const std::uint8_t* rows[8] = {};
    for (std::size_t y0 = 0, group = 0; y0 < h; y0 += perByte, ++group) {
        // The last group may be short: ten rows at 1 bit make groups of 8 and 2. The six unused
        // bits stay zero here and receive white's code later.
        const std::size_t count = std::min(perByte, h - y0);
        for (std::size_t j = 0; j < count; ++j) rows[j] = grey.row(static_cast<int>(y0 + j));
        for (std::size_t x = 0; x < w; ++x) {
            unsigned acc0 = 0;
            unsigned acc1 = 0;
            for (std::size_t j = 0; j < count; ++j) {
                const std::uint8_t level = rows[j][x];
                acc0 |= static_cast<unsigned>(s0[level]) << shifts[j];
                if (TwoPlanes) acc1 |= static_cast<unsigned>(s1[level]) << shifts[j];
            }
            // Both scans build the same bytes and differ only in where they go: a column keeps its
            // bytes together, while a page holds one byte of each column in turn.
            const std::size_t at = columns ? x * columnBytes + group : group * w + x;
            out[at] = static_cast<unsigned char>(acc0);
            if (TwoPlanes) out[planeBytes + at] = static_cast<unsigned char>(acc1);
        }
    }
}

// Turns the layout's run-time values into template arguments, so that packRows's inner loop works
// with constants. Two planes are tested first, since such a layout has bpp 2 although each plane
// takes 1 bit a pixel.
template <bool Msb>
void packRowsOf(const GreyPicture& grey, const PixelLayout& layout,
                const std::array<std::array<std::uint8_t, kMaxLevels>, 2>& samples, const LayoutGeometry& g,
                unsigned char* out)
{
    if (layout.planes == 2) return packRows<Msb, 1, true>(grey, samples, g, out);
    if (layout.bpp == 1) return packRows<Msb, 1, false>(grey, samples, g, out);
    if (layout.bpp == 2) return packRows<Msb, 2, false>(grey, samples, g, out);
    if (layout.bpp == 4) return packRows<Msb, 4, false>(grey, samples, g, out);
    packRows<Msb, 8, false>(grey, samples, g, out);
}

// Where a sample at `bit` sits in its byte, counted from the low end.
struct SampleShift {
    bool msb;
    unsigned top;  // 8 - the sample's bits
    unsigned operator()(std::uint64_t bit) const
    {
        // Only the position inside the byte counts. A 2-bit sample at offset 58 lies two bits in,
        // so it's shifted by 6 - 2 = 4 with msb first and by 2 with lsb first.
        const auto within = static_cast<unsigned>(bit & 7u);
        return msb ? top - within : within;
    }
};

SampleShift sampleShift(const PixelLayout& layout)
{
    return {layout.bitOrder == BitOrder::Msb, 8u - static_cast<unsigned>(sampleBits(layout))};
}

// The sample of each value in each plane: the whole value, or one of its bits.
template <typename Value, std::size_t N>
std::array<std::array<std::uint8_t, N>, 2> planeSamples(const PixelLayout& layout,
                                                        const std::array<Value, N>& values)
{
    std::array<std::array<std::uint8_t, N>, 2> samples{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto v = static_cast<unsigned>(values[i]);
        // With two planes, plane 0 gets the low bit and plane 1 the next: code 2 becomes 0 and 1.
        // With one plane the second table is filled too, but the packers don't read it.
        samples[0][i] = static_cast<std::uint8_t>(layout.planes == 2 ? v & 1u : v);
        samples[1][i] = static_cast<std::uint8_t>((v >> 1) & 1u);
    }
    return samples;
}

// The byte of plane `plane` whose every sample is white's code: what each
// position the picture does not cover holds, so that a panel shows white there.
unsigned char paddingByte(const PixelLayout& layout, int plane)
{
    const unsigned white = layout.codes[kWhiteLevel];
    if (layout.planes == 2) return ((white >> plane) & 1u) != 0 ? 0xFF : 0x00;
    unsigned byte = 0;
    // Repeats white's code across the byte: code 1 at 4 bits gives 0x11. The copies can't overlap,
    // as a valid code fits in bpp bits.
    for (int at = 0; at < 8; at += layout.bpp) byte |= white << at;
    return static_cast<unsigned char>(byte);
}

// The codes with white's taken out: packed into zeros and then every byte
// XORed with the padding byte, the pixels get their codes back and every
// position no pixel takes gets white's code. Where white's code is 0 both
// steps change nothing.
std::array<std::uint8_t, kMaxLevels> codesOverWhite(const PixelLayout& layout)
{
    std::array<std::uint8_t, kMaxLevels> codes = layout.codes;
    // White is read from the layout and not from the copy, whose own white entry becomes 0 in the
    // first round. With codes 3, 2, 1, 0 the result is 0, 1, 2, 3.
    for (std::uint8_t& code : codes) code = static_cast<std::uint8_t>(code ^ layout.codes[kWhiteLevel]);
    return codes;
}

// Must run exactly once, after all pixels are packed: a second XOR would undo the first and leave
// the codes relative to white.
void padWithWhite(std::string& out, const PixelLayout& layout, const LayoutGeometry& g)
{
    for (int plane = 0; plane < layout.planes; ++plane) {
        // The planes can need different bytes. White as code 2 has a clear low bit and a set high
        // one, so plane 0 is padded with 0x00 and plane 1 with 0xFF.
        const unsigned char pad = paddingByte(layout, plane);
        if (pad == 0) continue;
        const auto from = static_cast<std::size_t>(static_cast<std::uint64_t>(plane) * g.planeBytes);
        const auto to = from + static_cast<std::size_t>(g.planeBytes);
        for (std::size_t i = from; i < to; ++i)
            out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ pad);
    }
}

// The letters before the codes in a layout's line: none for sixteen levels.
std::string_view codeLetters(int levels)
{
    return levels == 2 ? "WB" : levels == kLevelCount ? "WLDB" : "";
}

// Used for writing and for parsing alike, so a new wording here also changes which header lines
// are accepted.
std::string alignmentName(int bits)
{
    if (bits == 1) return "run on";
    if (bits == 8) return "byte-aligned";
    return std::to_string(bits) + "-bit-aligned";
}

// Removes the expected text from the front, or leaves the view as it was, so that callers can try
// one alternative after another.
bool take(std::string_view& s, std::string_view expected)
{
    if (!s.starts_with(expected)) return false;
    s.remove_prefix(expected.size());
    return true;
}

// A number of one to three digits.
std::optional<int> takeSmallNumber(std::string_view& s)
{
    int value = 0;
    // Caps the number at three characters. From "1234" it takes 123 and leaves the 4, on which the
    // parser's next step fails.
    const char* end = s.data() + std::min<std::size_t>(s.size(), 3);
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    if (ec != std::errc() || ptr == s.data()) return std::nullopt;
    s.remove_prefix(static_cast<std::size_t>(ptr - s.data()));
    return value;
}

}  // namespace

const char* scanName(Scan scan)
{
    return scan == Scan::Rows ? "rows" : scan == Scan::Columns ? "columns" : "pages";
}

// Compares with scanName's own output, so the two directions can't drift apart.
std::optional<Scan> scanByName(std::string_view name)
{
    for (const Scan scan : kScans) {
        if (name == scanName(scan)) return scan;
    }
    return std::nullopt;
}

const char* bitOrderName(BitOrder order)
{
    return order == BitOrder::Lsb ? "lsb" : "msb";
}

bool PixelLayout::operator==(const PixelLayout& o) const
{
    // Only the codes in use are compared, since what lies beyond them has no meaning. The clamp
    // keeps the range inside the array even for a level count that isn't valid.
    return levels == o.levels && bpp == o.bpp && bitOrder == o.bitOrder && rowAlign == o.rowAlign &&
           planes == o.planes && scan == o.scan && sizeBytes == o.sizeBytes &&
           std::equal(codes.begin(), codes.begin() + std::clamp(levels, 0, kMaxLevels), o.codes.begin());
}

// Level k gets code k, so white is 0. Entries from count onwards stay 0.
std::array<std::uint8_t, kMaxLevels> plainCodes(int count)
{
    std::array<std::uint8_t, kMaxLevels> codes{};
    for (int k = 0; k < count && k < kMaxLevels; ++k)
        codes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
    return codes;
}

// The reverse of the codes, for reading data back. Codes no level uses hold kMaxLevels. If two
// levels shared a code the later one would win, which is why layoutProblem insists on distinct
// codes.
std::array<std::uint8_t, 256> levelsOfCodes(const PixelLayout& layout)
{
    std::array<std::uint8_t, 256> levelOf;
    levelOf.fill(kMaxLevels);
    for (int level = 0; level < layout.levels; ++level)
        levelOf[layout.codes[static_cast<std::size_t>(level)]] = static_cast<std::uint8_t>(level);
    return levelOf;
}

std::string codesText(const PixelLayout& l)
{
    return commaList(std::span<const std::uint8_t>(l.codes.data(), static_cast<std::size_t>(l.levels)));
}

// Gives the first problem found, or nullopt for a valid layout. The order matters: the level count
// and depth are checked before the code tests, which index the array by the one and shift by the
// other.
std::optional<std::string> layoutProblem(const PixelLayout& l)
{
    const auto number = [](int v) { return std::to_string(v); };
    if (!isLevelCount(l.levels)) return "--levels " + number(l.levels) + " is none of 2, 4 or 16";
    if (!isOneOf(l.bpp, {1, 2, 4, 8})) return "--bpp " + number(l.bpp) + " is none of 1, 2, 4 or 8";
    if (l.bpp == 1 && l.levels != 2)
        return "--bpp 1 holds two levels, and there are " + number(l.levels) + "; add --levels 2";
    // One bit was already turned down above, so this catches 2 bits, whose four codes can't tell
    // sixteen levels apart.
    if (l.levels == kMaxLevels && l.bpp < 4) return "--levels 16 needs --bpp 4 or 8";
    if (!isOneOf(l.planes, {1, 2})) return "--planes " + number(l.planes) + " is neither 1 nor 2";
    if (l.planes == 2 && l.bpp != 2)
        return "--planes 2 splits 2-bit codes; --bpp " + number(l.bpp) + " has no two planes";
    if (!isOneOf(l.rowAlign, {1, 8, 16, 32}))
        return "--row-align " + number(l.rowAlign) + " is none of 1, 8, 16 or 32";
    // Other code can thus take a page's alignment as 8 without asking.
    if (l.scan == Scan::Pages && l.rowAlign != 8)
        return "--scan pages writes whole bytes, so --row-align " + number(l.rowAlign) +
               " does not apply; leave it out or give 8";
    if (!isOneOf(l.sizeBytes, {0, 1, 2}))
        return "--size-bytes " + number(l.sizeBytes) + " is none of 0, 1 or 2";
    const std::string shown = "--codes " + codesText(l);
    // The largest code that fits: 1, 3, 15 or 255. A larger one would spill into its neighbour
    // when packed.
    const int max = (1 << l.bpp) - 1;
    const auto used = static_cast<std::size_t>(l.levels);
    if (std::any_of(l.codes.begin(), l.codes.begin() + l.levels, [max](int v) { return v > max; }))
        return shown + ": the codes of --bpp " + number(l.bpp) + " are 0.." + number(max);
    for (std::size_t i = 0; i < used; ++i) {
        // Each code is compared with those before it, at most 120 pairs for sixteen levels.
        for (std::size_t j = 0; j < i; ++j) {
            if (l.codes[j] == l.codes[i]) {
                const char* count = l.levels == 2 ? "two" : l.levels == kLevelCount ? "four" : "sixteen";
                return shown + ": the " + count + " levels need " + count + " distinct codes";
            }
        }
    }
    return std::nullopt;
}

bool isValidLayout(const PixelLayout& layout)
{
    return !layoutProblem(layout);
}

void requireValidLayout(const PixelLayout& layout)
{
    if (const std::optional<std::string> problem = layoutProblem(layout))
        throw Error("the layout " + layoutDescription(layout) + " is not valid: " + *problem);
}

// Only one-byte sizes limit a side to 255. A layout that writes no sizes has the same limit as one
// with two bytes.
int maxSide(const PixelLayout& layout)
{
    return layout.sizeBytes == 1 ? 255 : 65535;
}

bool sidesFit(const PixelLayout& layout, int width, int height)
{
    return width <= maxSide(layout) && height <= maxSide(layout);
}

std::array<std::uint8_t, kMaxLevels> greyValueCodes(int bpp, int count)
{
    // The level's grey scaled to the sample's range: 255, 170, 85, 0 become
    // 3 2 1 0 in 2 bits, 15 10 5 0 in 4.
    std::array<std::uint8_t, kMaxLevels> codes{};
    const std::array<std::uint8_t, kMaxLevels> greys = evenGreys(count);
    // The multiplication below comes before the division on purpose: 85 * 15 / 255 is 5, while 85
    // / 255 would already be 0. At 8 bits the codes are the greys themselves.
    const int max = (1 << bpp) - 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        codes[i] = static_cast<std::uint8_t>(greys[i] * max / 255);
    return codes;
}

// The byte of the first plane that holds the pixel, by the same sums as forEachPixel; change the
// two together.
std::uint64_t pixelByte(const PixelLayout& layout, int width, int height, int x, int y)
{
    const LayoutGeometry g = layoutGeometry(layout, width, height);
    const auto bits = static_cast<std::uint64_t>(sampleBits(layout));
    const auto ux = static_cast<std::uint64_t>(x);
    const auto uy = static_cast<std::uint64_t>(y);
    switch (layout.scan) {
        case Scan::Rows:
            return (uy * g.strideBits + ux * bits) / 8;
        case Scan::Columns:
            return (ux * g.strideBits + uy * bits) / 8;
        case Scan::Pages:
            break;
    }
    // Division first, to get the page number: at 1 bit and width 10, pixel (3, 9) lies in byte 9 /
    // 8 * 10 + 3 = 13.
    return uy / (8 / bits) * static_cast<std::uint64_t>(width) + ux;
}

// The sums are made in 64 bits, where large sides can't overflow. A line is a row, a column or a
// page, depending on the scan.
LayoutGeometry layoutGeometry(const PixelLayout& layout, int width, int height)
{
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    const auto bits = static_cast<std::uint64_t>(sampleBits(layout));
    LayoutGeometry g;
    if (layout.scan == Scan::Pages) {
        const std::uint64_t perByte = 8 / bits;
        // Rounded up, so a part-filled last page still counts: ten rows at 1 bit need 2 pages.
        g.lines = (h + perByte - 1) / perByte;
        g.strideBits = w * 8;
    } else {
        const bool rows = layout.scan == Scan::Rows;
        g.lines = rows ? h : w;
        const std::uint64_t lineBits = (rows ? w : h) * bits;
        const auto align = static_cast<std::uint64_t>(layout.rowAlign);
        // Rounds up to the alignment: 20 bits aligned to 16 become 32. An alignment of 1 leaves
        // them at 20, so the next line starts inside a byte.
        g.strideBits = (lineBits + align - 1) / align * align;
    }
    // Lines that run on are rounded once for the whole plane: three lines of 10 bits take 30 bits,
    // hence 4 bytes and not 6.
    g.planeBytes = (g.lines * g.strideBits + 7) / 8;
    g.totalBytes = g.planeBytes * static_cast<std::uint64_t>(layout.planes);
    return g;
}

namespace {

// The pixels' codes over white's (see codesOverWhite) into zeroed `bytes`.
void packInto(const GreyPicture& grey, const PixelLayout& layout, const LayoutGeometry& g,
              unsigned char* bytes)
{
    const auto samples = planeSamples(layout, codesOverWhite(layout));
    if (layout.scan == Scan::Rows) {
        if (layout.bitOrder == BitOrder::Msb) {
            packRowsOf<true>(grey, layout, samples, g, bytes);
        } else {
            packRowsOf<false>(grey, layout, samples, g, bytes);
        }
        return;
    }
    // The stride decides here, not the alignment option: columns of eight 1-bit rows fill whole
    // bytes even when they run on.
    if (layout.scan == Scan::Pages || g.strideBits % 8 == 0) {
        if (layout.planes == 2) {
            packVertical<true>(grey, layout, samples, g, bytes);
        } else {
            packVertical<false>(grey, layout, samples, g, bytes);
        }
        return;
    }
    // Columns that run on share bytes between columns: set bit by bit.
    const std::uint8_t* levels = grey.row(0);
    const SampleShift shift = sampleShift(layout);
    const std::size_t planeBytes = static_cast<std::size_t>(g.planeBytes);
    const bool twoPlanes = layout.planes == 2;
    forEachPixel(layout, grey.width(), grey.height(), [&](std::size_t pixel, std::uint64_t bit) {
        // The index runs through the picture from row 0's pointer, which relies on the rows lying
        // one after another without gaps.
        const std::uint8_t level = levels[pixel];
        const unsigned at = shift(bit);
        unsigned char* byte = bytes + (bit >> 3);
        *byte = static_cast<unsigned char>(*byte | samples[0][level] << at);
        if (twoPlanes)
            byte[planeBytes] = static_cast<unsigned char>(byte[planeBytes] | samples[1][level] << at);
    });
}

}  // namespace

// Packs a picture by its levels. The zero fill is needed, because run-on columns are ORed in and
// the padding depends on untouched bits being 0. The result holds pixels only, without size bytes.
std::string packedBytes(const GreyPicture& grey, const PixelLayout& layout)
{
    const LayoutGeometry g = layoutGeometry(layout, grey.width(), grey.height());
    std::string out(static_cast<std::size_t>(g.totalBytes), '\0');
    // An empty picture ends here, before its rows are asked for.
    if (g.totalBytes == 0) return out;
    if (grey.width() > 0 && grey.height() > 0)
        packInto(grey, layout, g, reinterpret_cast<unsigned char*>(out.data()));
    padWithWhite(out, layout, g);
    return out;
}

// Gives each pixel's code, not its level, in row order whatever the scan; levelsOfCodes does the
// rest. Data shorter than the layout needs is no error here: the pixels it misses carry
// kMissingBits, and the caller must look for them or check the length first.
std::vector<std::uint16_t> unpackedValues(const std::vector<std::uint8_t>& data, const PixelLayout& layout,
                                          int width, int height)
{
    const LayoutGeometry g = layoutGeometry(layout, width, height);
    std::vector<std::uint16_t> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const SampleShift shift = sampleShift(layout);
    const unsigned mask = (1u << sampleBits(layout)) - 1u;
    forEachPixel(layout, width, height, [&](std::size_t pixel, std::uint64_t bit) {
        unsigned value = 0;
        for (int plane = 0; plane < layout.planes; ++plane) {
            const std::uint64_t byte = (bit >> 3) + static_cast<std::uint64_t>(plane) * g.planeBytes;
            // Tested for each plane, as short data may hold a pixel's low bit and lack its high
            // one.
            if (byte >= data.size()) {
                value |= kMissingBits;
                continue;
            }
            // Puts the planes together again: 0 from plane 0 and 1 from plane 1 make code 2.
            value |= ((data[static_cast<std::size_t>(byte)] >> shift(bit)) & mask) << plane;
        }
        values[pixel] = static_cast<std::uint16_t>(value);
    });
    return values;
}

// The reverse of unpackedValues. It takes codes rather than levels, so a value that no level uses
// still keeps its bits.
std::string packedValues(const std::vector<std::uint16_t>& values, const PixelLayout& layout, int width,
                         int height)
{
    const LayoutGeometry g = layoutGeometry(layout, width, height);
    std::string out(static_cast<std::size_t>(g.totalBytes), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    const SampleShift shift = sampleShift(layout);
    const unsigned mask = (1u << sampleBits(layout)) - 1u;
    const unsigned white = layout.codes[kWhiteLevel];
    forEachPixel(layout, width, height, [&](std::size_t pixel, std::uint64_t bit) {
        for (int plane = 0; plane < layout.planes; ++plane) {
            // White is taken out before the bits are split, to match the XOR in padWithWhite. With
            // white as 3, value 1 is stored as 2, and 2 ^ 3 brings back 1.
            const unsigned sample = ((static_cast<unsigned>(values[pixel]) ^ white) >> plane) & mask;
            bytes[(bit >> 3) + static_cast<std::size_t>(plane) * g.planeBytes] |=
                static_cast<unsigned char>(sample << shift(bit));
        }
    });
    padWithWhite(out, layout, g);
    return out;
}

// A typical result is "2 bpp, msb first, rows byte-aligned, codes W0 L1 D2 B3". The wording is a
// file format: the parser reads these parts in this order, so both must change together.
std::string layoutDescription(const PixelLayout& l)
{
    std::string text = l.planes == 2 ? "2 planes of 1 bpp" : std::to_string(l.bpp) + " bpp";
    text += l.bitOrder == BitOrder::Msb ? ", msb first, " : ", lsb first, ";
    text += scanName(l.scan);
    text += ' ';
    text += l.scan == Scan::Pages ? "of vertical bytes" : alignmentName(l.rowAlign);
    text += ", codes";
    const std::string_view letters = codeLetters(l.levels);
    for (std::size_t i = 0; i < static_cast<std::size_t>(l.levels); ++i) {
        text += ' ';
        if (!letters.empty()) text += letters[i];
        text += std::to_string(l.codes[i]);
    }
    // One-byte sizes are the unnamed case; the parser then leaves the field at its default.
    if (l.sizeBytes == 2) text += ", 16-bit sizes";
    if (l.sizeBytes == 0) text += ", no sizes";
    return text;
}

std::string layoutHeaderLine(const PixelLayout& layout)
{
    return "/* " + layoutDescription(layout) + " */";
}

std::optional<PixelLayout> parseLayoutHeaderLine(std::string_view line)
{
    // Kept whole for the comparison at the end, as each take shortens the line. That comparison
    // turns away other spellings of the same layout, such as "W00" for "W0".
    const std::string_view whole = line;
    if (!take(line, "/* ") || !line.ends_with(" */")) return std::nullopt;
    line.remove_suffix(3);
    PixelLayout l;
    if (take(line, "2 planes of 1 bpp")) {
        // The depth stays at its default here, and isValidLayout accepts two planes only with a
        // bpp of 2.
        l.planes = 2;
    } else {
        const std::optional<int> bpp = takeSmallNumber(line);
        if (!bpp || !take(line, " bpp")) return std::nullopt;
        l.bpp = *bpp;
    }
    if (take(line, ", msb first, ")) {
        l.bitOrder = BitOrder::Msb;
    } else if (!take(line, ", lsb first, ")) {
        return std::nullopt;
    }
    for (const Scan scan : kScans) {
        // An unknown scan name takes nothing, so the next expected blank is missing and the line
        // is refused.
        if (take(line, scanName(scan))) l.scan = scan;
    }
    if (l.scan == Scan::Pages) {
        // The text for pages names no alignment, and 8 is the only valid one.
        l.rowAlign = 8;
        if (!take(line, " of vertical bytes")) return std::nullopt;
    } else {
        // The blank taken on its own, not as " " + ...: GCC 12 warns of an
        // overlap (-Wrestrict) that cannot happen when it inlines the insertion.
        if (!take(line, " ")) return std::nullopt;
        for (const int bits : {1, 8, 16, 32}) {
            if (take(line, alignmentName(bits))) l.rowAlign = bits;
        }
    }
    if (!take(line, ", codes")) return std::nullopt;
    // The letters tell two levels (W, B) from four (W, L, D, B); bare numbers are sixteen.
    l.levels =
        line.starts_with(" W") ? (line.find(" L") == std::string_view::npos ? 2 : kLevelCount) : kMaxLevels;
    const std::string_view letters = codeLetters(l.levels);
    for (std::size_t i = 0; i < static_cast<std::size_t>(l.levels); ++i) {
        // A short C string such as " L". For sixteen levels the letter is the terminator itself,
        // which leaves just the blank.
        const char prefix[] = {' ', letters.empty() ? '\0' : letters[i], '\0'};
        const std::optional<int> code = take(line, prefix) ? takeSmallNumber(line) : std::nullopt;
        // Three digits can reach 999, which would be cut short in the byte that holds a code.
        if (!code || *code > 255) return std::nullopt;
        l.codes[i] = static_cast<std::uint8_t>(*code);
    }
    if (take(line, ", 16-bit sizes")) l.sizeBytes = 2;
    if (take(line, ", no sizes")) l.sizeBytes = 0;
    // Only the text this layout is written as, so that the pair stays exact.
    if (!line.empty() || !isValidLayout(l) || layoutHeaderLine(l) != whole) return std::nullopt;
    return l;
}
