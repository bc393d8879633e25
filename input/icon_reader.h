#pragma once
// The icon file reader: the whole file goes into one fixed buffer, IconBuf,
// and every entry is decoded from there on demand.
//
// File layout (little-endian, unsigned unless said otherwise):
//   0  u16  reserved              (never read)
//   2  u16  type                  (never read)
//   4  u16  count of entries
//   6  16 bytes per entry, entry i at 6 + 16 i (IconDir):
//        +0 u8 width   +1 u8 height   (0 means 256)
//        +2 u8 colours +3 u8 reserved  +4 u16 planes  +6 u16 bit count
//        +8 u32 length of the data     +12 u32 offset o of the data
//
// Entry data at o, bitmap form:
//   o        40-byte BITMAPINFOHEADER; only its bit count (o + 14, u16) is read,
//            and only when the directory gives 0
//   o + 40   palette for 1, 4 and 8 bits: 2, 16, 256 entries (always 2^bits,
//            whatever biClrUsed says) of blue, green, red, unused
//   then     colour rows, bottom row first, pixels left to right, each row
//            padded to a multiple of 4 bytes: 1 and 4 bits pack 8 and 2 pixels
//            a byte, most significant bits first; 8 bits a palette index;
//            24 bits blue, green, red; 32 bits blue, green, red, alpha
//            (alpha ignored: the mask alone decides transparency)
//   then     AND mask, bottom row first, 1 bit a pixel with bit 7 of a row's
//            first byte as column 0, rows of ((w + 31) / 32) * 4 bytes;
//            a 1 bit makes the pixel white
// Entry data at o, PNG form: the 8-byte PNG signature at o; the bytes
// o .. o + length (clipped to the file) are a PNG file, drawn at its own size.
//
// Nothing here trusts the file: every byte position outside IconBuf reads as 0,
// so a count up to 65535 or an offset up to 2^32 - 1 reads zeros instead of
// memory that is not ours.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/picture.h"
#include "input/fit.h"

inline constexpr std::size_t kIconBufSize = 524288;
// Where the directory begins in IconBuf.
inline constexpr std::size_t kIconDirOffset = 6;

// One 16-byte directory entry, fields as stored (a size byte of 0 stays 0 here;
// decodedWidth and decodedHeight give the size it stands for).
struct IconDirEntry {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t colors = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;

    // The size as decoded: a byte of 0 means 256.
    int decodedWidth() const { return width == 0 ? 256 : width; }
    int decodedHeight() const { return height == 0 ? 256 : height; }
};

class IconReader {
public:
    enum class ReadResult { Read, TooLarge, NoEntries };

    IconReader();

    // Reads the whole file (readFileBytes, at most IconBuf's size), then parses
    // it as readBytes does. Throws EInOutError for a failed open, read or
    // close, and code 100 when the file ends before the size it had when opened.
    // TooLarge (IconBuf left all 0) and NoEntries (IconBuf holds the file) are
    // the refusals that the window answers with a beep.
    ReadResult readFile(const std::string& path);
    // The same from bytes in memory (tests, fuzzing); more than IconBuf holds is TooLarge.
    ReadResult readBytes(std::span<const std::uint8_t> bytes);

    // Entries of the last file read; 0 before the first, after a refusal or a failed read.
    int count() const { return count_; }
    // The entry's fields, read byte by byte (zeros where it lies past IconBuf).
    // index must be in 0 .. count() - 1, else Error.
    IconDirEntry entry(int index) const;
    // "WxH colors B bit", B being the directory's bit count.
    std::string itemText(int index) const;
    // "Size: WxH ab Buf[O] Colors: C res R Planes: P Bitcnt: B len= L",
    // offset and length as signed 32-bit numbers.
    std::string statusText(int index) const;
    // Sizes `dst` for the entry and draws it. What cannot be decoded (unknown
    // bit count, PNG data the decoder rejects) is white at the directory's size;
    // nothing is reported, as for any other odd entry.
    void decodeEntry(int index, Picture& dst) const;
    // FitPicture over decodeEntry's picture, into `frame`. An entry stored as
    // PNG data is read row by row, as a PNG file is (its budget lease
    // included), so no full-size picture of it is held.
    void fitEntry(int index, Picture& fitted, FitSize frame) const;
    void fitEntry(int index, Picture& fitted, const FitOptions& options) const;

private:
    // The tests read IconBuf and IconDir through it (tests/support/icon_builder.h).
    friend struct IconReaderProbe;

    // The bounded accessor: positions past IconBuf read as 0. 64-bit positions,
    // so offset + anything never wraps back into the buffer.
    std::uint8_t byteAt(std::uint64_t pos) const
    {
        return pos < kIconBufSize ? IconBuf[static_cast<std::size_t>(pos)] : 0;
    }
    std::uint16_t u16At(std::uint64_t pos) const;
    std::uint32_t u32At(std::uint64_t pos) const;
    // Every byte of IconBuf to 0 and no entries: the state before each file.
    void clear();
    // The count of entries from IconBuf; with at least one, IconDir points at the directory.
    ReadResult takeDirectory();
    void decodeBitmap(const IconDirEntry& e, int bitCount, Picture& dst) const;
    void decodePng(const IconDirEntry& e, Picture& dst) const;
    bool isPng(const IconDirEntry& e) const;
    // The entry's PNG data, as far as the file holds them (empty: none).
    std::span<const std::uint8_t> pngData(const IconDirEntry& e) const;

    std::unique_ptr<std::uint8_t[]> IconBuf;
    std::optional<std::size_t> IconDir;
    std::size_t fileSize_ = 0;
    int count_ = 0;
};
