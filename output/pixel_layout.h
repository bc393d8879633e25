#pragma once
// How the pixels of a grey picture become data bytes, for every output that
// packs them (the include file, the binary form, the 2-bit PNG) and for the
// reader that checks them. The default is the window's layout.
//
//   levels     the grey picture's level count: 4, or 2 or 16
//   codes      the value written for each level, white first: white, light
//              grey, dark grey and black of four (the window's: 0 1 2 3),
//              white and black of two; each below 2^bpp
//   bpp        1 (two levels only), 2, 4 or 8 bits a pixel (4 or 8 for sixteen levels)
//   planes     1, or 2: the low bit of every pixel's code, then the high bit,
//              each a plane of 1 bit a pixel that starts on a new byte
//   bitOrder   lsb: the first pixel of a byte in its lowest bits; msb: highest
//   scan       rows: row by row, left to right; columns: column by column, top
//              to bottom; pages: vertical bytes, each a column of 8 / bits
//              pixels of a page (the first, top pixel where bitOrder puts the
//              first), pages top to bottom, left to right within a page
//   rowAlign   1: lines (rows or columns) run on without a break; 8, 16, 32:
//              each line starts on a multiple of that many bits, the unused
//              bits 0. Pages are whole bytes, always 8
//   sizeBytes  1: width and height a byte each; 2: each 16 bits, low byte
//              first; 0: none, the pixels alone
//
// A line is a row, a column or a page. Bit offsets count from the first byte's
// first pixel position: pixel k of a byte sits at bits k * n .. k * n + n - 1
// from the low end (lsb) or from the high end (msb), n its bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/grey_levels.h"

// Where the pixels of a byte sit: the first in the lowest bits (the window's
// order) or in the highest.
enum class BitOrder { Lsb, Msb };

enum class Scan { Rows, Columns, Pages };
inline constexpr Scan kScans[] = {Scan::Rows, Scan::Columns, Scan::Pages};

// The words of --scan and --bit-order.
const char* scanName(Scan scan);
std::optional<Scan> scanByName(std::string_view name);
const char* bitOrderName(BitOrder order);

struct PixelLayout {
    // By level, white first, `levels` of them (the rest unused); the window's are the level table's.
    std::array<std::uint8_t, kMaxLevels> codes = {kGreyLevels[0].code, kGreyLevels[1].code,
                                                  kGreyLevels[2].code, kGreyLevels[3].code};
    int bpp = 2;
    BitOrder bitOrder = BitOrder::Lsb;
    int rowAlign = 1;
    int planes = 1;
    Scan scan = Scan::Rows;
    int sizeBytes = 1;
    int levels = kLevelCount;

    // The codes beyond `levels` left out.
    bool operator==(const PixelLayout& other) const;
};

// The fewest bits a pixel that hold `count` levels: 1 for two, 2 for four, 4 for sixteen.
constexpr int fewestBits(int count)
{
    return count == 2 ? 1 : count == kLevelCount ? 2 : 4;
}

// The codes of `count` levels when none are given: 0 for white, up to count - 1 for black.
std::array<std::uint8_t, kMaxLevels> plainCodes(int count);

// The codes of the levels as --codes takes them: "0,1,2,3".
std::string codesText(const PixelLayout& layout);

inline constexpr PixelLayout kWindowLayout{};

// The bits one pixel takes in one plane: 1 for two planes, else bpp.
constexpr int sampleBits(const PixelLayout& layout)
{
    return layout.planes == 2 ? 1 : layout.bpp;
}

// The one rule of what fits together: 2, 4 or 16 levels; bpp 1 (for two
// levels alone), 2, 4 or 8 (sixteen levels need 4 or 8); planes 1 or 2, and
// 2 only with bpp 2; alignment 1, 8, 16 or 32, and 8 for pages; none, one or
// two size bytes; as many distinct codes below 2^bpp as levels. Says why not, in the words of
// dorvi-convert's options, which the option parser passes on as they are;
// none when the layout is valid. Every writer and the parser ask it.
std::optional<std::string> layoutProblem(const PixelLayout& layout);
bool isValidLayout(const PixelLayout& layout);
// Throws Error naming the layout and its problem.
void requireValidLayout(const PixelLayout& layout);

// The largest side the size bytes hold (255 or 65535; without size bytes,
// 65535 too), and whether a picture or a frame of width x height fits them.
int maxSide(const PixelLayout& layout);
bool sidesFit(const PixelLayout& layout, int width, int height);

// The codes that are the levels' grey values in `bpp` bits (a PNG's
// samples): white brightest, `count` evenly spaced levels.
std::array<std::uint8_t, kMaxLevels> greyValueCodes(int bpp, int count = kLevelCount);

// The shape of the data of a w x h picture: `lines` lines of `strideBits`
// each (a line's pixels plus its padding) in each plane, `planeBytes` bytes
// a plane (its last byte may be partial when lines run on).
struct LayoutGeometry {
    std::uint64_t lines = 0;
    std::uint64_t strideBits = 0;
    std::uint64_t planeBytes = 0;
    std::uint64_t totalBytes = 0;  // planeBytes times the planes
    // The bytes of a plane that are complete once its line `line` is.
    std::uint64_t bytesThroughLine(std::uint64_t line) const
    {
        return line + 1 >= lines ? planeBytes : (line + 1) * strideBits / 8;
    }
};

LayoutGeometry layoutGeometry(const PixelLayout& layout, int width, int height);

// The byte (of the first plane) that holds pixel (x, y) of a w x h picture.
std::uint64_t pixelByte(const PixelLayout& layout, int width, int height, int x, int y);

// The data bytes of `grey`: every plane, unused positions white. The layout must be valid.
std::string packedBytes(const GreyPicture& grey, const PixelLayout& layout);

// Set in an unpacked value whose bits lie partly or wholly beyond the data.
inline constexpr std::uint16_t kMissingBits = 0x100;

// The pixels of `data` (as many bytes as layoutGeometry says, or fewer) in row
// order, each as its value (the code, the bits of every plane put together),
// with kMissingBits added where the data end before its bits.
std::vector<std::uint16_t> unpackedValues(const std::vector<std::uint8_t>& data, const PixelLayout& layout,
                                          int width, int height);

// The level of each value that is one of `layout`'s codes; kMaxLevels for the others.
std::array<std::uint8_t, 256> levelsOfCodes(const PixelLayout& layout);

// The values of unpackedValues packed again (kMissingBits left out): equal to
// the data when every unused bit of the data is 0.
std::string packedValues(const std::vector<std::uint16_t>& values, const PixelLayout& layout, int width,
                         int height);

// The comment line that names a layout in the include file, for example
// "/* 2 bpp, msb first, rows byte-aligned, codes W0 L1 D2 B3 */" (two
// levels: "codes W1 B0"; sixteen: "codes" and the sixteen numbers), and the
// layout such a line names (none for any other text). They are inverses.
std::string layoutHeaderLine(const PixelLayout& layout);
std::optional<PixelLayout> parseLayoutHeaderLine(std::string_view line);

// "2 bpp, msb first, ...": the header line without its comment marks.
std::string layoutDescription(const PixelLayout& layout);
