#pragma once
// The four grey levels of a converted picture, and a picture that holds one
// level a pixel rather than a colour.
//
//   level  grey value  code  drawing character
//    0        255        0          .
//    1        170        1          +
//    2         85        2          o
//    3          0        3          M
//
// The grey value stands in each colour byte where the picture is shown or
// saved as a BMP file; the code is what the include file's data bytes pack,
// two bits a pixel, and the character is its drawing's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/picture.h"

struct GreyLevel {
    std::uint8_t value;  // in each colour byte
    std::uint8_t code;   // in the include file's data bytes
    char drawing;        // in the include file's drawing
};

inline constexpr int kLevelCount = 4;
inline constexpr GreyLevel kGreyLevels[kLevelCount] = {
    {255, 0, '.'},
    {170, 1, '+'},
    {85, 2, 'o'},
    {0, 3, 'M'},
};

inline constexpr std::uint8_t kWhiteLevel = 0;
inline constexpr std::uint8_t kLightGreyLevel = 1;
inline constexpr std::uint8_t kDarkGreyLevel = 2;
inline constexpr std::uint8_t kBlackLevel = 3;

// The grey value of each level, white first: the plain ones of the table
// above, or those a panel really shows.
using GreyValues = std::array<std::uint8_t, kLevelCount>;
inline constexpr GreyValues kPlainGreys = {kGreyLevels[0].value, kGreyLevels[1].value, kGreyLevels[2].value,
                                           kGreyLevels[3].value};

// A conversion may have two or sixteen levels in place of the four, white
// first and black last, their greys evenly spaced; the level table above is
// the four's.
inline constexpr int kMaxLevels = 16;
inline constexpr int kLevelCounts[] = {2, 4, 16};
bool isLevelCount(int count);

// The drawing character of `level` of `count` levels: the table's for four,
// '.' and 'M' for two, and for sixteen a ramp from light to dark.
inline constexpr char kTwoLevelDrawing[] = ".M";
inline constexpr char kSixteenLevelDrawing[] = ".,:;~-=+*xoOX#%M";
char drawingCharacter(int count, int level);

// The greys of `count` evenly spaced levels, white first: 255 .. 0 (the
// four's are the table's, kPlainGreys).
std::array<std::uint8_t, kMaxLevels> evenGreys(int count);

// A raster of level indexes (0..3, or 0..count - 1), one byte a pixel, stored row by row.
class GreyPicture {
public:
    GreyPicture() = default;
    GreyPicture(int width, int height, std::uint8_t fill = kWhiteLevel) { resize(width, height, fill); }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    // Every pixel is set to `fill` after a resize.
    void resize(int width, int height, std::uint8_t fill = kWhiteLevel);

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    std::uint8_t level(int x, int y) const { return levels_[index(x, y)]; }
    void setLevel(int x, int y, std::uint8_t level)
    {
        if (contains(x, y)) levels_[index(x, y)] = level;
    }

    std::uint8_t* row(int y) { return levels_.data() + index(0, y); }
    const std::uint8_t* row(int y) const { return levels_.data() + index(0, y); }

    bool operator==(const GreyPicture& other) const = default;

private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t, PixelAllocator<std::uint8_t>> levels_;
};

// The picture in colours, each level in its grey (greys[level]), for display.
Picture colourPicture(const GreyPicture& grey, std::span<const std::uint8_t> greys = kPlainGreys);
