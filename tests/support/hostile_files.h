#pragma once
// Hostile picture files for the robustness tests of the core, the window and
// the command line, built in memory: valid pictures of every format written by
// the test writers, their truncations and bit flips (fixed seed), and
// hand-made headers that lie: a PNG that claims 100000 x 100000 pixels and a
// TIFF with an absurd strip count.

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/bmp_file.h"
#include "support/bytes.h"
#include "support/jpeg_file.h"
#include "support/png_file.h"
#include "support/test_image.h"
#include "support/tiff_file.h"
#include "support/webp_file.h"

namespace hostile {

using testpics::Bytes;

struct NamedBytes {
    std::string name;
    Bytes bytes;
};

// A valid picture file and the size of the picture it holds.
struct SizedPicture : NamedBytes {
    int width = 0;
    int height = 0;
};

// A 24 x 16 picture with colour in every direction, so that every format
// stores real data (no single-colour shortcut).
inline testpics::TestImage samplePicture()
{
    testpics::TestImage image{24, 16, {}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            for (int v : {x * 10, y * 15, (x * y) % 256, 255})
                image.rgba.push_back(static_cast<std::uint16_t>(v * 257));
        }
    }
    return image;
}

// A 16 x 8 GIF in four colours. The LZW stream sends a clear code before
// every two pixels, so codes stay 3 bits wide and no table is ever built:
// valid for every decoder, and simple enough to write here.
inline Bytes gifPicture()
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 8, 0, 0x81, 0, 0};
    b.insert(b.end(), {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255});
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 16, 0, 8, 0, 0, 2});

    Bytes lzw;
    std::uint32_t acc = 0;
    int bits = 0;
    auto code = [&](std::uint32_t c) {
        acc |= c << bits;
        bits += 3;
        while (bits >= 8) {
            lzw.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < 16 * 8; ++i) {
        if (i % 2 == 0) code(4);  // clear
        code(static_cast<std::uint32_t>((i / 16 + i % 16 / 4) % 4));
    }
    code(5);  // end of information
    if (bits > 0) lzw.push_back(static_cast<std::uint8_t>(acc));
    for (std::size_t at = 0; at < lzw.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, lzw.size() - at);
        b.push_back(static_cast<std::uint8_t>(n));
        b.insert(b.end(), lzw.begin() + static_cast<std::ptrdiff_t>(at),
                 lzw.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

// The valid pictures that the truncations and bit flips start from.
inline std::vector<SizedPicture> validPictures()
{
    const testpics::TestImage image = samplePicture();
    testpics::BmpLayout bmp;
    return {{{"BMP", testpics::bmpFile(image, bmp)}, 24, 16},
            {{"PNG", testpics::pngFile(image, {})}, 24, 16},
            {{"JPEG", testpics::jpegFile(image, {})}, 24, 16},
            {{"TIFF", testpics::tiffFile(image, {})}, 24, 16},
            {{"GIF", gifPicture()}, 16, 8},
            {{"WebP", testpics::webpFile(image, {})}, 24, 16}};
}

inline Bytes truncated(const Bytes& b, std::size_t size)
{
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
}

// `flips` bits flipped at places drawn from `rng`.
inline Bytes bitFlipped(Bytes b, int flips, std::mt19937& rng)
{
    std::uniform_int_distribution<std::size_t> byte(0, b.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    for (int i = 0; i < flips; ++i) b[byte(rng)] ^= static_cast<std::uint8_t>(1u << bit(rng));
    return b;
}

// For each valid picture: the cuts that matter to a reader (nothing, the
// signature alone, inside the header, half, one byte short) and `flipped`
// variants with one to four bits flipped, drawn from a fixed seed.
inline std::vector<NamedBytes> damagedPictures(int flipped)
{
    std::vector<NamedBytes> out;
    std::mt19937 rng(20261215);
    for (const NamedBytes& p : validPictures()) {
        const std::size_t n = p.bytes.size();
        for (std::size_t cut :
             {std::size_t{0}, std::size_t{4}, std::size_t{16}, std::size_t{40}, n / 2, n - 1})
            out.push_back({p.name + " cut to " + std::to_string(cut) + " bytes", truncated(p.bytes, cut)});
        for (int i = 0; i < flipped; ++i)
            out.push_back({p.name + " bit flip " + std::to_string(i), bitFlipped(p.bytes, 1 + i % 4, rng)});
    }
    return out;
}

// A PNG whose header claims width x height pixels of 8-bit RGBA, with valid
// checksums and a few rows of real data: a decompression bomb as it arrives.
// Interlaced, a decoder must hold the whole picture before its first row.
inline Bytes pngClaiming(std::uint32_t width, std::uint32_t height, bool interlaced = false)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    testpics::putBe32(ihdr, width);
    testpics::putBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    const Bytes zeros(4096, 0);
    Bytes packed(compressBound(zeros.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, zeros.data(), zeros.size());
    packed.resize(packedSize);
    return testpics::concat({png, testpics::pngChunk("IHDR", ihdr), testpics::pngChunk("IDAT", packed),
                             testpics::pngChunk("IEND", {})});
}

// A whole black PNG of width x height 8-bit grey pixels, a few KiB however
// large: a picture whose outputs are large.
inline Bytes blackPng(std::uint32_t width, std::uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    testpics::putBe32(ihdr, width);
    testpics::putBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    const Bytes rows(static_cast<std::size_t>(width + 1) * height, 0);  // filter byte 0 and the pixels
    Bytes packed(compressBound(rows.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, rows.data(), rows.size());
    packed.resize(packedSize);
    return testpics::concat({png, testpics::pngChunk("IHDR", ihdr), testpics::pngChunk("IDAT", packed),
                             testpics::pngChunk("IEND", {})});
}

// A progressive JPEG whose frame header claims width x height (its scans are
// those of a small picture): the decoder sets up coefficient memory for the
// whole claimed picture before any scan.
inline Bytes progressiveJpegClaiming(std::uint16_t width, std::uint16_t height)
{
    testpics::JpegLayout layout;
    layout.progressive = true;
    Bytes jpeg = testpics::jpegFile(samplePicture(), layout);
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {  // SOF2: length, precision, height, width
            testpics::setBe16(jpeg, i + 5, height);
            testpics::setBe16(jpeg, i + 7, width);
            break;
        }
    }
    return jpeg;
}

// A little-endian, 8-bit grey TIFF of width x height, one row a strip, whose
// directory names `strips` strips (2 or more; the true count is `height`).
// The file holds the tables and grey rows of at most 64 strips.
inline Bytes tiffWithStrips(std::uint32_t width, std::uint32_t height, std::uint32_t strips)
{
    using testpics::putLe16;
    using testpics::putLe32;
    Bytes t = {'I', 'I', 42, 0};
    putLe32(t, 8);
    const std::uint32_t entries = 10;
    const std::uint32_t tables = 8 + 2 + 12 * entries + 4;
    const std::uint32_t realStrips = std::min<std::uint32_t>(height, 64);
    const std::uint32_t pixels = tables + 8 * realStrips;
    putLe16(t, entries);
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        putLe16(t, tag);
        putLe16(t, type);
        putLe32(t, count);
        putLe32(t, value);
    };
    constexpr std::uint32_t kShort = 3;
    constexpr std::uint32_t kLong = 4;
    entry(256, kLong, 1, width);
    entry(257, kLong, 1, height);
    entry(258, kShort, 1, 8);
    entry(259, kShort, 1, 1);  // no compression
    entry(262, kShort, 1, 1);  // black is zero
    entry(273, kLong, strips, tables);
    entry(277, kShort, 1, 1);
    entry(278, kLong, 1, 1);  // rows per strip
    entry(279, kLong, strips, tables + 4 * realStrips);
    entry(284, kShort, 1, 1);  // chunky
    putLe32(t, 0);             // no next directory
    for (std::uint32_t i = 0; i < realStrips; ++i) putLe32(t, pixels + i * width);
    for (std::uint32_t i = 0; i < realStrips; ++i) putLe32(t, width);
    t.resize(t.size() + static_cast<std::size_t>(realStrips) * width, 0x80);
    return t;
}

// A little-endian, uncompressed TIFF whose row buffers, sized from its tags,
// dwarf the file: one tile of tileWidth x 16 (tileWidth 0: one strip of every
// row) of `samples` samples of `bits` bits, of which the file holds 16 bytes.
inline Bytes tiffWithOneBlock(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                              std::uint16_t bits, std::uint16_t samples)
{
    using testpics::putLe16;
    using testpics::putLe32;
    constexpr std::uint32_t kShort = 3;
    constexpr std::uint32_t kLong = 4;
    const bool tiled = tileWidth != 0;
    const std::uint32_t entries = tiled ? 11 : 10;
    const std::uint32_t bitsAt = 8 + 2 + 12 * entries + 4;  // the bits a sample, when more than two
    const std::uint32_t data = bitsAt + 8;
    Bytes t = {'I', 'I', 42, 0};
    putLe32(t, 8);
    putLe16(t, entries);
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        putLe16(t, tag);
        putLe16(t, type);
        putLe32(t, count);
        putLe32(t, value);
    };
    entry(256, kLong, 1, width);
    entry(257, kLong, 1, height);
    entry(258, kShort, samples,
          samples > 2    ? bitsAt
          : samples == 2 ? bits | std::uint32_t{bits} << 16
                         : bits);
    entry(259, kShort, 1, 1);                       // no compression
    entry(262, kShort, 1, samples >= 3 ? 2u : 1u);  // RGB, or black is zero
    if (!tiled) entry(273, kLong, 1, data);
    entry(277, kShort, 1, samples);
    if (!tiled) entry(278, kLong, 1, height);  // rows per strip
    if (!tiled) entry(279, kLong, 1, 16);
    entry(284, kShort, 1, 1);  // chunky
    if (tiled) {
        entry(322, kLong, 1, tileWidth);
        entry(323, kLong, 1, 16);
        entry(324, kLong, 1, data);
        entry(325, kLong, 1, 16);
    }
    putLe32(t, 0);  // no next directory
    for (int i = 0; i < 4; ++i) putLe16(t, bits);
    t.resize(data + 16, 0x80);
    return t;
}

// gifPicture with `count` comment extensions of one byte before its image:
// a reader that asks for a few bytes at a time reads it in a million pieces.
inline Bytes gifWithComments(int count)
{
    const Bytes plain = gifPicture();
    constexpr std::ptrdiff_t kImage = 13 + 12;  // after the header and the colour table
    Bytes b(plain.begin(), plain.begin() + kImage);
    for (int i = 0; i < count; ++i) b.insert(b.end(), {0x21, 0xFE, 1, 'c', 0});
    b.insert(b.end(), plain.begin() + kImage, plain.end());
    return b;
}

}  // namespace hostile
