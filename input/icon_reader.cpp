#include "input/icon_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "common/bytes.h"
#include "common/errors.h"
#include "common/file_io.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/dib.h"

namespace {

constexpr std::uint64_t kBitmapHeaderSize = 40;
constexpr std::uint64_t kHeaderBitCountAt = 14;
// The widest row of any entry: 256 pixels at 4 bytes.
constexpr std::size_t kMaxRowBytes = 256 * 4;

}  // namespace

IconReader::IconReader() : IconBuf(new std::uint8_t[kIconBufSize]()) {}

std::uint16_t IconReader::u16At(std::uint64_t pos) const
{
    const std::array<std::uint8_t, 2> field = {byteAt(pos), byteAt(pos + 1)};
    return le16(field.data());
}

std::uint32_t IconReader::u32At(std::uint64_t pos) const
{
    const std::array<std::uint8_t, 4> field = {byteAt(pos), byteAt(pos + 1), byteAt(pos + 2),
                                               byteAt(pos + 3)};
    return le32(field.data());
}

IconReader::ReadResult IconReader::readFile(const std::string& path)
{
    clear();  // a failed read leaves no entries of the file before
    const std::optional<std::string> bytes = readFileBytes(path, kIconBufSize);
    if (!bytes) return ReadResult::TooLarge;
    return readBytes({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

IconReader::ReadResult IconReader::readBytes(std::span<const std::uint8_t> bytes)
{
    clear();
    if (bytes.size() > kIconBufSize) return ReadResult::TooLarge;
    if (!bytes.empty()) std::memcpy(IconBuf.get(), bytes.data(), bytes.size());
    fileSize_ = bytes.size();
    return takeDirectory();
}

void IconReader::clear()
{
    std::memset(IconBuf.get(), 0, kIconBufSize);
    IconDir.reset();
    count_ = 0;
    fileSize_ = 0;
}

IconReader::ReadResult IconReader::takeDirectory()
{
    const int n = u16At(4);
    if (n == 0) return ReadResult::NoEntries;
    IconDir = kIconDirOffset;
    count_ = n;
    return ReadResult::Read;
}

IconDirEntry IconReader::entry(int index) const
{
    if (index < 0 || index >= count_)
        throw Error("icon entry index " + std::to_string(index) + " out of range");
    // Up to 65535 entries reach past IconBuf (its last whole entry is 32766):
    // the accessor turns those bytes into 0.
    const std::uint64_t at = *IconDir + 16 * static_cast<std::uint64_t>(index);
    IconDirEntry e;
    e.width = byteAt(at);
    e.height = byteAt(at + 1);
    e.colors = byteAt(at + 2);
    e.reserved = byteAt(at + 3);
    e.planes = u16At(at + 4);
    e.bitCount = u16At(at + 6);
    e.length = u32At(at + 8);
    e.offset = u32At(at + 12);
    return e;
}

std::string IconReader::itemText(int index) const
{
    const IconDirEntry e = entry(index);
    return std::to_string(e.decodedWidth()) + "x" + std::to_string(e.decodedHeight()) + " colors " +
           std::to_string(e.bitCount) + " bit";
}

std::string IconReader::statusText(int index) const
{
    const IconDirEntry e = entry(index);
    return "Size: " + std::to_string(e.decodedWidth()) + "x" + std::to_string(e.decodedHeight()) +
           " ab Buf[" + std::to_string(static_cast<std::int32_t>(e.offset)) +
           "] Colors: " + std::to_string(e.colors) + " res " + std::to_string(e.reserved) +
           " Planes: " + std::to_string(e.planes) + " Bitcnt: " + std::to_string(e.bitCount) +
           " len= " + std::to_string(static_cast<std::int32_t>(e.length));
}

void IconReader::decodeEntry(int index, Picture& dst) const
{
    const IconDirEntry e = entry(index);
    dst.resize(e.decodedWidth(), e.decodedHeight());
    if (isPng(e)) {
        decodePng(e, dst);
        return;
    }
    const int bits = e.bitCount != 0 ? e.bitCount : u16At(std::uint64_t{e.offset} + kHeaderBitCountAt);
    decodeBitmap(e, bits, dst);
}

void IconReader::fitEntry(int index, Picture& fitted, FitSize frame) const
{
    fitEntry(index, fitted, frameOnly(frame));
}

void IconReader::fitEntry(int index, Picture& fitted, const FitOptions& options) const
{
    const IconDirEntry e = entry(index);
    if (!isPng(e)) {
        Picture whole;
        decodeEntry(index, whole);
        FitPicture(whole, fitted, options);
        return;
    }
    const std::span<const std::uint8_t> data = pngData(e);
    if (!data.empty()) {
        const MemorySource source(data);
        try {
            FitPicture(*openPictureDecoder(source, "icon entry"), fitted, options);
            return;
        } catch (const EDecodeError&) {
            // As decodeEntry shows it: white at the directory's size.
        }
    }
    FitPicture(Picture(e.decodedWidth(), e.decodedHeight()), fitted, options);
}

bool IconReader::isPng(const IconDirEntry& e) const
{
    for (std::size_t i = 0; i < kPngSignature.size(); ++i)
        if (byteAt(std::uint64_t{e.offset} + i) != kPngSignature[i]) return false;
    return true;
}

std::span<const std::uint8_t> IconReader::pngData(const IconDirEntry& e) const
{
    // The length field is trusted only as far as the file goes; 64-bit sums so
    // that an offset + length past 2^32 cannot wrap into a small range.
    const std::uint64_t begin = e.offset;
    const std::uint64_t end = std::min<std::uint64_t>(begin + e.length, fileSize_);
    if (end <= begin) return {};
    return {IconBuf.get() + begin, static_cast<std::size_t>(end - begin)};
}

void IconReader::decodePng(const IconDirEntry& e, Picture& dst) const
{
    const std::span<const std::uint8_t> data = pngData(e);
    if (data.empty()) return;
    try {
        dst = decodePictureBytes(data, "icon entry");
    } catch (const EDecodeError&) {
        // Broken PNG data is shown like any entry we cannot draw: white at the
        // directory's size, with no message of its own. Any other failure
        // (memory) is no property of the entry and goes on up.
    }
}

void IconReader::decodeBitmap(const IconDirEntry& e, int bits, Picture& dst) const
{
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return;  // stays white

    const int w = dst.width();
    const int h = dst.height();
    const std::uint64_t paletteAt = std::uint64_t{e.offset} + kBitmapHeaderSize;
    const int paletteSize = bits <= 8 ? 1 << bits : 0;
    const std::uint64_t colourAt = paletteAt + 4 * static_cast<std::uint64_t>(paletteSize);
    const std::uint64_t colourRowBytes =
        paddedRowBytes(static_cast<std::uint64_t>(w), static_cast<unsigned>(bits));
    const std::uint64_t maskRowBytes = paddedRowBytes(static_cast<std::uint64_t>(w), 1);
    const std::uint64_t maskAt = colourAt + static_cast<std::uint64_t>(h) * colourRowBytes;

    // A row wholly inside IconBuf is read in place; one that crosses its end
    // (or lies past it) is copied through the bounded accessor first.
    std::array<std::uint8_t, kMaxRowBytes> scratch{};
    auto rowAt = [&](std::uint64_t pos, std::uint64_t len) -> const std::uint8_t* {
        if (pos <= kIconBufSize && len <= kIconBufSize - pos) return IconBuf.get() + pos;
        for (std::uint64_t i = 0; i < len; ++i) scratch[static_cast<std::size_t>(i)] = byteAt(pos + i);
        return scratch.data();
    };

    // Mask pass: each pixel becomes 1 (transparent) or 0, read back below.
    std::uint64_t m = maskAt;
    for (int y = h - 1; y >= 0; --y, m += maskRowBytes) {
        const std::uint8_t* row = rowAt(m, maskRowBytes);
        TColor* out = dst.row(y);
        for (int x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1u;
    }

    // The palette always has 2^bits entries here, whatever biClrUsed says, so
    // every index finds one.
    const std::size_t paletteBytes = 4 * static_cast<std::size_t>(paletteSize);
    const dib::Palette palette = dib::readPalette({rowAt(paletteAt, paletteBytes), paletteBytes}, 4, 0);

    // Colour pass: a pixel the mask pass marked 1 turns white, every other
    // takes its colour (at 32 bits the fourth byte is ignored: the mask alone
    // decides transparency).
    std::array<TColor, 256> colours{};
    std::uint64_t p = colourAt;
    for (int y = h - 1; y >= 0; --y, p += colourRowBytes) {
        dib::unpackRow(rowAt(p, colourRowBytes), w, bits, palette, colours.data());
        TColor* out = dst.row(y);
        for (int x = 0; x < w; ++x) out[x] = out[x] != 0 ? kWhite : colours[static_cast<std::size_t>(x)];
    }
}
