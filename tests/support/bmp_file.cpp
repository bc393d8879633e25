/*
 * Builds the bytes of a BMP file from a test image and a layout that picks header, bit depth,
 * compression and palette. Pictures of up to 8 bits first become rows of palette indices, which
 * are then packed into bits or run-length encoded; deeper ones are written straight from the image
 * samples. Pixel data is made before the headers, because its length goes into the header, and the
 * palette and gap must be in place before the pixel offset can be computed. Rows are handled in
 * stored order throughout, which is bottom first unless the layout is top-down.
 */
#include "support/bmp_file.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace testpics {

namespace {

// Byte size of the header, which is also its first field. bmpFile compares this number with 40,
// 52, 56, 108 and 124 to decide which fields to write, so the sizes act as feature levels, with
// the 64 of Os2 as the exception.
std::uint32_t headerBytes(BmpHeader h)
{
    switch (h) {
        case BmpHeader::Core:
            return 12;
        case BmpHeader::Os2Short:
            return 16;
        case BmpHeader::Os2:
            return 64;
        case BmpHeader::Info:
            return 40;
        case BmpHeader::V2:
            return 52;
        case BmpHeader::V3:
            return 56;
        case BmpHeader::V4:
            return 108;
        case BmpHeader::V5:
            return 124;
    }
    return 0;
}

std::uint32_t compressionCode(BmpCompression c)
{
    switch (c) {
        case BmpCompression::Rgb:
            return 0;
        case BmpCompression::Rle8:
            return 1;
        case BmpCompression::Rle4:
            return 2;
        case BmpCompression::Bitfields:
            return 3;
    }
    return 0;
}

// Packs the 8-bit samples as 0xRRGGBB. The result stays below 2^24, which Indexer relies on when
// it uses the colour as a table index.
std::uint32_t rgb8(const TestImage& image, int x, int y)
{
    return static_cast<std::uint32_t>(image.sample8(x, y, 0)) << 16 |
           static_cast<std::uint32_t>(image.sample8(x, y, 1)) << 8 | image.sample8(x, y, 2);
}

// A 16-bit sample in a channel of `mask`, shifted into place.
std::uint32_t channel(std::uint16_t sample, std::uint32_t mask)
{
    // countr_zero of 0 is 32, and shifting a 32-bit value by 32 is undefined, so an absent channel
    // has to leave here.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const std::uint64_t max = mask >> shift;
    // Up to 16 bits the top bits of the sample are kept: for mask 0x7C00 the shift is 10 and the
    // width 5, so 0xFFFF becomes 31 and lands as 0x7C00. A wider channel is scaled with rounding
    // instead, so that 65535 still reaches the channel's maximum; the product needs the 64-bit
    // type.
    const std::uint64_t v =
        width <= 16 ? std::uint64_t{sample} >> (16 - width) : (sample * max + 32767) / 65535;
    return static_cast<std::uint32_t>(v << shift) & mask;
}

// Palette indices for the image's pixels, and the palette they index.
class Indexer {
public:
    // With an empty palette the image's own colours become the palette, in order of first
    // appearance from the top left, and more than 2^bits of them throws. A given palette is kept
    // as it is, and colours missing from it are matched later by operator().
    Indexer(const TestImage& image, std::vector<std::uint32_t> palette, int bits)
        : palette_(std::move(palette))
    {
        const std::size_t limit = std::size_t{1} << bits;
        // The member is tested, since the parameter has already been moved from.
        if (palette_.empty()) {
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const std::uint32_t c = rgb8(image, x, y);
                    if (exact_.contains(c)) continue;
                    if (palette_.size() == limit)
                        throw std::invalid_argument("the image has more than " + std::to_string(limit) +
                                                    " colours for its palette");
                    // The size before the push is the index the new colour is about to get, so
                    // these two lines must stay in this order.
                    exact_.emplace(c, static_cast<std::uint8_t>(palette_.size()));
                    palette_.push_back(c);
                }
            }
        } else {
            // Indices are handed out as 8-bit values, so 255 is the highest that can be stored.
            if (palette_.size() > 256) throw std::invalid_argument("a palette of more than 256 entries");
            // Runs backwards so that the lowest index wins for a duplicate colour: with entries A,
            // B, A, index 2 is stored for A first and then overwritten by 0.
            for (std::size_t k = palette_.size(); k-- > 0;)
                exact_[palette_[k]] = static_cast<std::uint8_t>(k);
        }
    }

    const std::vector<std::uint32_t>& palette() const { return palette_; }

    // Exact matches come from the hash map; other colours go through a table with one slot for
    // each 24-bit colour, so c must be below 2^24. A palette built from the image holds all its
    // colours, so the search matters only for a given palette.
    std::uint8_t operator()(std::uint32_t c)
    {
        if (const auto it = exact_.find(c); it != exact_.end()) return it->second;
        // Nearest entry by squared distance, the lowest index on a tie;
        // remembered, so a large picture costs one search a colour.
        if (nearest_.empty()) nearest_.assign(std::size_t{1} << 24, -1);
        std::int16_t& known = nearest_[c];
        if (known < 0) {
            long best = -1;
            for (std::size_t k = 0; k < palette_.size(); ++k) {
                long d = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const long diff = static_cast<long>((c >> shift) & 0xFFu) -
                                      static_cast<long>((palette_[k] >> shift) & 0xFFu);
                    d += diff * diff;
                }
                if (best < 0 || d < best) {
                    best = d;
                    known = static_cast<std::int16_t>(k);
                }
            }
        }
        return static_cast<std::uint8_t>(known);
    }

private:
    std::vector<std::uint32_t> palette_;
    std::unordered_map<std::uint32_t, std::uint8_t> exact_;
    std::vector<std::int16_t> nearest_;
};

// RLE8 and RLE4 encoding of rows of indices (in stored order).
class RleWriter {
public:
    RleWriter(const std::vector<std::vector<std::uint8_t>>& rows, int width, int bits, bool skipZero)
        : rows_(rows), w_(width), bits_(bits), skipZero_(skipZero)
    {
    }

    // Alternates between finding the next position and letting piece() write from there. Without
    // skipZero an end of line separates the rows, and the last row is closed by the end-of-bitmap
    // code 0, 1 alone. With skipZero the gaps are crossed by moveTo().
    Bytes encode()
    {
        const int h = static_cast<int>(rows_.size());
        int x = 0;
        int y = 0;
        for (;;) {
            if (skipZero_) {
                // Searches on copies, because moveTo() needs both the old position and the target.
                int nx = x;
                int ny = y;
                if (!nextWritten(nx, ny)) break;
                moveTo(x, y, nx, ny);
            } else if (x == w_) {
                if (y == h - 1) break;
                endOfLine(x, y);
                continue;
            }
            x = piece(rows_[static_cast<std::size_t>(y)], x);
        }
        out_.insert(out_.end(), {0, 1});
        return out_;
    }

private:
    // The first pixel at or after (x, y) in stored order that is written.
    bool nextWritten(int& x, int& y) const
    {
        for (; y < static_cast<int>(rows_.size()); ++y, x = 0)
            for (; x < w_; ++x)
                if (rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != 0) return true;
        return false;
    }

public:
    // Runs over the padded width, an end of line after every row.
    Bytes encodePadded()
    {
        // Rounds the row up to whole 32-bit units, counted in pixels: width 5 at 4 bits gives 51 /
        // 32 * 32 / 8-bit-free division by 4, that is 8 pixels.
        const int padded = (w_ * bits_ + 31) / 32 * 32 / bits_;
        for (const auto& stored : rows_) {
            std::vector<std::uint8_t> row = stored;
            // Repeating the last index lets the final run stretch over the padding.
            row.resize(static_cast<std::size_t>(padded), row.empty() ? 0 : row.back());
            for (int x = 0; x < padded;) {
                int n = 1;
                while (x + n < padded && n < 255 &&
                       row[static_cast<std::size_t>(x + n)] == row[static_cast<std::size_t>(x)])
                    ++n;
                const std::uint8_t v = row[static_cast<std::size_t>(x)];
                out_.push_back(static_cast<std::uint8_t>(n));
                // A 4-bit run alternates between the high and low half of its byte, so one
                // repeated index has to fill both halves.
                out_.push_back(bits_ == 8 ? v : static_cast<std::uint8_t>(v << 4 | v));
                x += n;
            }
            out_.insert(out_.end(), {0, 0});
        }
        out_.insert(out_.end(), {0, 1});
        return out_;
    }

private:
    void endOfLine(int& x, int& y)
    {
        out_.insert(out_.end(), {0, 0});
        x = 0;
        ++y;
    }

    void delta(int dx, int dy)
    {
        // Each step is one byte, so a long move takes several codes: dx 300 and dy 2 give (255, 2)
        // and then (45, 0). A move of nothing writes nothing, which is the usual case between
        // adjoining pieces.
        while (dx > 0 || dy > 0) {
            const int a = std::min(dx, 255);
            const int b = std::min(dy, 255);
            out_.insert(out_.end(), {0, 2, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)});
            dx -= a;
            dy -= b;
        }
    }

    // From (x, y) to (nx, ny) by delta, or end of line and delta where the
    // target lies left of x.
    void moveTo(int& x, int& y, int nx, int ny)
    {
        // A delta can only move right and forward in stored order. Going from (5, 0) to (2, 3)
        // therefore ends the line first, which leads to (0, 1), and then writes a delta of (2, 2).
        if (ny > y && nx < x) endOfLine(x, y);
        delta(nx - x, ny - y);
        x = nx;
        y = ny;
    }

    // Length of the run of equal indices at x (at most 255).
    int runAt(const std::vector<std::uint8_t>& row, int x) const
    {
        int n = 1;
        while (x + n < w_ && n < 255 &&
               row[static_cast<std::size_t>(x + n)] == row[static_cast<std::size_t>(x)])
            ++n;
        return n;
    }

    // Writes a run, or a stretch of literal indices, from x; returns the new x.
    // With skipZero nothing of index 0 is written.
    int piece(const std::vector<std::uint8_t>& row, int x)
    {
        const auto at = [&](int i) { return row[static_cast<std::size_t>(i)]; };
        const int run = runAt(row, x);
        // A run shorter than 3 is still written as a run when nothing literal could follow it: at
        // the row's end or before a skipped index 0.
        if (run >= 3 || x + run == w_ || (skipZero_ && x + run < w_ && at(x + run) == 0)) {
            const std::uint8_t v = at(x);
            out_.push_back(static_cast<std::uint8_t>(run));
            out_.push_back(bits_ == 8 ? v : static_cast<std::uint8_t>(v << 4 | v));
            return x + run;
        }
        // Literal pixels until a run of 3 starts, the row ends or (skipZero) index 0.
        int end = x;
        // For indices 1 2 3 4 4 4 this stops at the first 4, giving three literals; the run of 4
        // is left to the next call. The cap of 255 keeps the count within its byte.
        while (end < w_ && end - x < 255 && !(skipZero_ && at(end) == 0) && (end == x || runAt(row, end) < 3))
            ++end;
        const int n = end - x;
        // After a 0 byte, the values 0, 1 and 2 mean end of line, end of bitmap and delta, so a
        // literal count must be at least 3.
        if (n < 3) {
            // Too short for absolute mode: runs of one.
            for (int i = x; i < end; ++i) {
                out_.push_back(1);
                out_.push_back(bits_ == 8 ? at(i) : static_cast<std::uint8_t>(at(i) << 4));
            }
            return end;
        }
        out_.push_back(0);
        out_.push_back(static_cast<std::uint8_t>(n));
        std::size_t bytes = 0;
        if (bits_ == 8) {
            for (int i = x; i < end; ++i) out_.push_back(at(i));
            bytes = static_cast<std::size_t>(n);
        } else {
            for (int i = x; i < end; i += 2) {
                const std::uint8_t low = i + 1 < end ? at(i + 1) : 0;
                out_.push_back(static_cast<std::uint8_t>(at(i) << 4 | low));
            }
            bytes = static_cast<std::size_t>(n + 1) / 2;
        }
        // Literal data must fill whole 16-bit words. Five 4-bit pixels take 3 bytes and get one
        // filler byte; the filler is not part of the count.
        if (bytes % 2 != 0) out_.push_back(0);
        return end;
    }

    const std::vector<std::vector<std::uint8_t>>& rows_;
    int w_;
    int bits_;
    bool skipZero_;
    Bytes out_;
};

}  // namespace

// Throws std::invalid_argument for combinations the chosen header cannot express, before any
// output is built.
Bytes bmpFile(const TestImage& image, const BmpLayout& layout)
{
    const int w = image.width;
    const int h = image.height;
    const int bits = layout.bitCount;
    const BmpCompression comp = layout.compression;
    const bool core = layout.header == BmpHeader::Core;
    const bool short16 = layout.header == BmpHeader::Os2Short;
    const bool rle = comp == BmpCompression::Rle8 || comp == BmpCompression::Rle4;

    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw std::invalid_argument("bit count " + std::to_string(bits));
    if ((comp == BmpCompression::Rle8 && bits != 8) || (comp == BmpCompression::Rle4 && bits != 4) ||
        (comp == BmpCompression::Bitfields && bits != 16 && bits != 32))
        throw std::invalid_argument("compression does not fit the bit count");
    if ((core || short16) && comp != BmpCompression::Rgb)
        throw std::invalid_argument("this header has no compression field");
    if (core && (layout.topDown || w > 0xFFFF || h > 0xFFFF))
        throw std::invalid_argument("the core header holds only unsigned 16-bit sizes");

    // Stored rows, bottom first unless top-down.
    const auto storedY = [&](int s) { return layout.topDown ? s : h - 1 - s; };

    // Palette and indices.
    std::vector<std::uint32_t> palette;
    // Indexed by stored row, not by image y, since the RLE writer walks the rows in file order.
    std::vector<std::vector<std::uint8_t>> indexRows;
    if (bits <= 8) {
        Indexer index(image, layout.palette, bits);
        palette = index.palette();
        indexRows.resize(static_cast<std::size_t>(h));
        for (int s = 0; s < h; ++s) {
            auto& row = indexRows[static_cast<std::size_t>(s)];
            row.resize(static_cast<std::size_t>(w));
            for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x)] = index(rgb8(image, x, storedY(s)));
        }
    }
    std::uint32_t coloursUsed = 0;
    std::size_t entries = 0;
    if (bits <= 8) {
        coloursUsed = layout.coloursUsed.value_or(static_cast<std::uint32_t>(palette.size()));
        // Headers without a colour count, and a count of 0, imply a full table of 2^bits entries.
        // A core file at 4 bits with 5 colours thus gets 16 entries, the last 11 black. The
        // palette is never cut: a smaller stated count changes only the header field.
        const std::size_t named = core || short16 || coloursUsed == 0 ? std::size_t{1} << bits : coloursUsed;
        entries = std::max(named, palette.size());
        palette.resize(entries, 0);
    }

    // Pixel data.
    Bytes data;
    if (rle) {
        RleWriter writer(indexRows, w, bits, layout.rleSkipsIndexZero);
        data = layout.rlePaddedRows ? writer.encodePadded() : writer.encode();
    } else {
        // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits need 15 bytes and take 16.
        const std::size_t rowBytes =
            (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
        BmpMasks masks = layout.masks;
        // Without masks in play, 16-bit pixels are 5-5-5 with the top bit unused.
        if (comp == BmpCompression::Rgb && bits == 16) masks = {0x7C00, 0x03E0, 0x001F, 0};
        for (int s = 0; s < h; ++s) {
            const int y = storedY(s);
            const std::size_t start = data.size();
            if (bits <= 8) {
                const auto& row = indexRows[static_cast<std::size_t>(s)];
                std::uint32_t acc = 0;
                int held = 0;
                for (int x = 0; x < w; ++x) {
                    // The leftmost pixel ends up in the highest bits. Depths 1, 4 and 8 all divide
                    // 8, so the byte fills exactly.
                    acc = acc << bits | row[static_cast<std::size_t>(x)];
                    held += bits;
                    if (held == 8) {
                        data.push_back(static_cast<std::uint8_t>(acc));
                        acc = 0;
                        held = 0;
                    }
                }
                // Moves a partial byte to the top: the five 1-bit pixels 1 0 1 1 0 become 0xB0.
                if (held > 0) data.push_back(static_cast<std::uint8_t>(acc << (8 - held)));
            } else if (bits == 24 || (bits == 32 && comp == BmpCompression::Rgb)) {
                for (int x = 0; x < w; ++x) {
                    data.insert(data.end(),
                                {image.sample8(x, y, 2), image.sample8(x, y, 1), image.sample8(x, y, 0)});
                    if (bits == 32) data.push_back(image.sample8(x, y, 3));
                }
            } else {
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t v = channel(image.sample(x, y, 0), masks.red) |
                                            channel(image.sample(x, y, 1), masks.green) |
                                            channel(image.sample(x, y, 2), masks.blue) |
                                            channel(image.sample(x, y, 3), masks.alpha);
                    if (bits == 16) {
                        putLe16(data, v);
                    } else {
                        putLe32(data, v);
                    }
                }
            }
            data.resize(start + rowBytes, 0);
        }
    }

    // Info header.
    const std::uint32_t infoSize = headerBytes(layout.header);
    Bytes info;
    putLe32(info, infoSize);
    if (core) {
        putLe16(info, static_cast<std::uint32_t>(w));
        putLe16(info, static_cast<std::uint32_t>(h));
        putLe16(info, 1);
        putLe16(info, static_cast<std::uint32_t>(bits));
    } else {
        putLe32(info, static_cast<std::uint32_t>(w));
        // A negative height marks rows stored top first.
        putLe32(info, static_cast<std::uint32_t>(layout.topDown ? -h : h));
        putLe16(info, 1);
        putLe16(info, static_cast<std::uint32_t>(bits));
    }
    // The fields above fill 16 bytes and these six fill 24 more, which completes the 40-byte
    // header that the later ones extend.
    if (infoSize >= 40) {
        putLe32(info, compressionCode(comp));
        putLe32(info, static_cast<std::uint32_t>(data.size()));
        putLe32(info, 2835);  // 72 dpi
        putLe32(info, 2835);
        putLe32(info, coloursUsed);
        putLe32(info, 0);
    }
    if (layout.header == BmpHeader::Os2) info.resize(64, 0);
    // The 64-byte header is excluded by name of its size, because it is not an extension with
    // masks at this position.
    if (infoSize >= 52 && infoSize != 64) {
        putLe32(info, layout.masks.red);
        putLe32(info, layout.masks.green);
        putLe32(info, layout.masks.blue);
    }
    if (infoSize >= 56 && infoSize != 64) putLe32(info, layout.masks.alpha);
    if (infoSize >= 108) {
        putLe32(info, 0x73524742);  // "sRGB"
        info.resize(108, 0);        // end points and gamma, unused for sRGB
    }
    if (infoSize == 124) {
        putLe32(info, 4);  // LCS_GM_IMAGES
        info.resize(124, 0);
    }
    // These headers have no mask fields, so the masks follow the header and push the palette back
    // by 12 bytes. The larger ones already carry them inside.
    if (comp == BmpCompression::Bitfields && (infoSize == 40 || infoSize == 64)) {
        putLe32(info, layout.masks.red);
        putLe32(info, layout.masks.green);
        putLe32(info, layout.masks.blue);
    }
    // Colours are 0xRRGGBB, so writing the low byte first stores blue, green, red. Core entries
    // stop there; other headers use a fourth, zero byte.
    for (const std::uint32_t c : palette) {
        putLe(info, c, 3);
        if (!core) info.push_back(0);
    }
    info.resize(info.size() + layout.gap, 0);

    // Counts the 14-byte file header plus everything before the pixels: a 40-byte header with two
    // palette entries and no gap gives 62.
    const auto offset = static_cast<std::uint32_t>(14 + info.size());
    Bytes file = {'B', 'M'};
    putLe32(file, static_cast<std::uint32_t>(offset + data.size()));
    putLe32(file, 0);
    putLe32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Reads back the little-endian offset that bmpFile stores at bytes 10 to 13. The signature is not
// checked, and at() throws if the file is too short to hold the field.
std::uint32_t bmpPixelOffset(const Bytes& file)
{
    return file.at(10) | static_cast<std::uint32_t>(file.at(11)) << 8 |
           static_cast<std::uint32_t>(file.at(12)) << 16 | static_cast<std::uint32_t>(file.at(13)) << 24;
}

}  // namespace testpics
