#pragma once
// Builds small icon files in memory for tests: a directory with any field
// values (hostile ones included) and entry data in the bitmap layout that the
// reader documents (40-byte header, palette, bottom-up rows padded to 4 bytes,
// AND mask). Only the standard library, so fuzz seeds and CLI tests can use it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace icon_builder {

using testpics::Bytes;

// Image data of one entry in bitmap form. Rows are addressed as in the decoded
// picture, row 0 at the top; bytes() stores them bottom row first.
class BitmapData {
public:
    BitmapData(int width, int height, int bitCount)
        : width_(width),
          height_(height),
          bitCount_(bitCount),
          headerBitCount_(static_cast<std::uint16_t>(bitCount)),
          values_(static_cast<std::size_t>(width * height)),
          mask_(static_cast<std::size_t>(width * height)),
          palette_(bitCount <= 8 ? std::size_t{1} << bitCount : 0)
    {
    }

    // Palette entry k, for 1, 4 and 8 bits.
    BitmapData& palette(int k, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
    {
        palette_.at(static_cast<std::size_t>(k)) = {blue, green, red};
        return *this;
    }
    // A palette index, for 1, 4 and 8 bits.
    BitmapData& pixel(int x, int y, std::uint32_t index)
    {
        values_.at(at(x, y)) = index;
        return *this;
    }
    // The colour bytes of a pixel in stored order, for 24 and 32 bits (alpha
    // is written only at 32 bits).
    BitmapData& colour(int x, int y, std::uint8_t blue, std::uint8_t green, std::uint8_t red,
                       std::uint8_t alpha = 0)
    {
        values_.at(at(x, y)) = static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 8 |
                               static_cast<std::uint32_t>(red) << 16 |
                               static_cast<std::uint32_t>(alpha) << 24;
        return *this;
    }
    // Sets the AND-mask bit of the pixel.
    BitmapData& transparent(int x, int y)
    {
        mask_.at(at(x, y)) = true;
        return *this;
    }
    // The bit count written in the 40-byte header (by default the real one).
    BitmapData& headerBitCount(std::uint16_t bits)
    {
        headerBitCount_ = bits;
        return *this;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int bitCount() const { return bitCount_; }

    Bytes bytes() const
    {
        Bytes out(40);
        testpics::setLe32(out, 0, 40);
        testpics::setLe32(out, 4, static_cast<std::uint32_t>(width_));
        testpics::setLe32(out, 8, static_cast<std::uint32_t>(2 * height_));  // colour rows and mask rows
        testpics::setLe16(out, 12, 1);
        testpics::setLe16(out, 14, headerBitCount_);
        for (const auto& c : palette_) out.insert(out.end(), {c[0], c[1], c[2], 0});

        const std::size_t rowBytes =
            padded(static_cast<std::size_t>(width_) * static_cast<std::size_t>(bitCount_));
        for (int y = height_ - 1; y >= 0; --y) {
            Bytes row(rowBytes);
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t v = values_[at(x, y)];
                const auto ux = static_cast<std::size_t>(x);
                switch (bitCount_) {
                    case 1:
                        row[ux / 8] |= static_cast<std::uint8_t>((v & 1u) << (7 - ux % 8));
                        break;
                    case 4:
                        row[ux / 2] |= static_cast<std::uint8_t>((v & 15u) << (ux % 2 == 0 ? 4 : 0));
                        break;
                    case 8:
                        row[ux] = static_cast<std::uint8_t>(v);
                        break;
                    case 24:
                        testpics::setLe(row, 3 * ux, v, 3);
                        break;
                    case 32:
                        testpics::setLe(row, 4 * ux, v, 4);
                        break;
                    default:
                        break;  // other depths: rows of zeros
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        const std::size_t maskBytes = padded(static_cast<std::size_t>(width_));
        for (int y = height_ - 1; y >= 0; --y) {
            Bytes row(maskBytes);
            for (int x = 0; x < width_; ++x) {
                const auto ux = static_cast<std::size_t>(x);
                if (mask_[at(x, y)]) row[ux / 8] |= static_cast<std::uint8_t>(0x80u >> (ux % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }

private:
    static std::size_t padded(std::size_t bits) { return (bits + 31) / 32 * 4; }
    std::size_t at(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_;
    int height_;
    int bitCount_;
    std::uint16_t headerBitCount_;
    std::vector<std::uint32_t> values_;
    std::vector<bool> mask_;
    std::vector<std::array<std::uint8_t, 3>> palette_;
};

// One directory entry and its data. Length and offset default to the data's
// size and to the place where IconFile puts it (after the previous entry's data).
struct Entry {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t colors = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    Bytes data;
    std::optional<std::uint32_t> length;
    std::optional<std::uint32_t> offset;
};

// An entry with the given directory fields and data, whatever the data hold.
inline Entry rawEntry(std::uint8_t width, std::uint8_t height, std::uint16_t bitCount, Bytes data)
{
    Entry e;
    e.width = width;
    e.height = height;
    e.bitCount = bitCount;
    e.data = std::move(data);
    return e;
}

// A 40-byte bitmap header whose only field that the reader reads is the bit count.
inline Bytes bitmapHeader(std::uint16_t bitCount)
{
    Bytes h(40);
    testpics::setLe32(h, 0, 40);
    testpics::setLe16(h, 14, bitCount);
    return h;
}

// An entry whose directory fields match its bitmap data (a side of 256 stored as 0).
inline Entry bitmapEntry(const BitmapData& d)
{
    Entry e;
    e.width = static_cast<std::uint8_t>(d.width() & 0xFF);
    e.height = static_cast<std::uint8_t>(d.height() & 0xFF);
    e.bitCount = static_cast<std::uint16_t>(d.bitCount());
    e.data = d.bytes();
    return e;
}

// The whole file: 6-byte header, directory, then each entry's data in order.
class IconFile {
public:
    IconFile& add(Entry e)
    {
        entries_.push_back(std::move(e));
        return *this;
    }
    // Overrides the count in bytes 4 and 5 (by default the number of entries).
    IconFile& count(std::uint16_t n)
    {
        count_ = n;
        return *this;
    }

    Bytes bytes() const
    {
        Bytes out(6 + 16 * entries_.size());
        testpics::setLe16(out, 2, 1);
        testpics::setLe16(out, 4, count_.value_or(static_cast<std::uint16_t>(entries_.size())));
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            const std::size_t d = 6 + 16 * i;
            out[d] = e.width;
            out[d + 1] = e.height;
            out[d + 2] = e.colors;
            out[d + 3] = e.reserved;
            testpics::setLe16(out, d + 4, e.planes);
            testpics::setLe16(out, d + 6, e.bitCount);
            testpics::setLe32(out, d + 8, e.length.value_or(static_cast<std::uint32_t>(e.data.size())));
            testpics::setLe32(out, d + 12, e.offset.value_or(static_cast<std::uint32_t>(out.size())));
            out.insert(out.end(), e.data.begin(), e.data.end());
        }
        return out;
    }

private:
    std::vector<Entry> entries_;
    std::optional<std::uint16_t> count_;
};

}  // namespace icon_builder
