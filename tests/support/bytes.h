#pragma once
// Byte builders for files made by hand in tests: fields appended to or set
// inside a byte vector, low byte first (BMP, icon, TIFF "II", GIF, RIFF) or
// high byte first (PNG, JPEG), and read back. Setting or reading outside the
// vector throws std::out_of_range instead of writing past it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testpics {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `size` bytes of `v`, low byte first.
inline void putLe(Bytes& b, std::uint32_t v, int size)
{
    for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void putLe16(Bytes& b, std::uint32_t v)
{
    putLe(b, v, 2);
}
inline void putLe32(Bytes& b, std::uint32_t v)
{
    putLe(b, v, 4);
}

// Appends all 32 bits of `v`, high byte first.
inline void putBe32(Bytes& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Overwrites the `size` bytes at `at` with the low bytes of `v`.
inline void setLe(Bytes& b, std::size_t at, std::uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void setLe16(Bytes& b, std::size_t at, std::uint32_t v)
{
    setLe(b, at, v, 2);
}
inline void setLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    setLe(b, at, v, 4);
}
inline void setBe(Bytes& b, std::size_t at, std::uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
}
inline void setBe16(Bytes& b, std::size_t at, std::uint32_t v)
{
    setBe(b, at, v, 2);
}
inline void setBe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    setBe(b, at, v, 4);
}

// The `size` bytes at `at` as a number.
inline std::uint32_t getLe(const Bytes& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= std::uint32_t{b.at(at + static_cast<std::size_t>(i))} << (8 * i);
    return v;
}
inline std::uint32_t getLe16(const Bytes& b, std::size_t at)
{
    return getLe(b, at, 2);
}
inline std::uint32_t getLe32(const Bytes& b, std::size_t at)
{
    return getLe(b, at, 4);
}
inline std::uint32_t getBe(const Bytes& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}
inline std::uint32_t getBe32(const Bytes& b, std::size_t at)
{
    return getBe(b, at, 4);
}

// The parts one after the other.
inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace testpics
