#pragma once
// Fields of the binary formats we read and write (BMP and icon headers, RIFF
// chunks: little-endian; PNG chunks: big-endian): integers taken byte by byte, so that neither the
// machine's byte order nor alignment matters; the PNG signature, which both
// the format choice and the icon reader look for; and the padded size of a
// DIB row, which the BMP reader, the icon reader and the BMP writer share.

#include <array>
#include <cstdint>

constexpr std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint32_t le24(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

constexpr std::uint32_t le32(const std::uint8_t* p)
{
    return le24(p) | std::uint32_t{p[3]} << 24;
}

constexpr std::uint16_t be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

constexpr std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

constexpr void putLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void putLe32(std::uint8_t* p, std::uint32_t v)
{
    putLe16(p, static_cast<std::uint16_t>(v));
    putLe16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// The eight bytes every PNG file starts with.
inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Bytes of one stored DIB row: `width` pixels of `bits` each, padded to a
// multiple of 4 bytes.
constexpr std::uint64_t paddedRowBytes(std::uint64_t width, unsigned bits)
{
    return (width * bits + 31) / 32 * 4;
}
