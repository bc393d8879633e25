// BMP files, read by our own DIB code (input/dib.h holds the row layouts).
//
// File layout (little-endian, unsigned unless said otherwise):
//   0   "BM"
//   2   u32 file size (not trusted: the source's own size counts)
//   6   u16, u16 reserved
//   10  u32 offset of the pixel data from the start of the file
//   14  info header, told apart by its size, the u32 it starts with:
//       12   OS/2 core: u16 width, u16 height, u16 planes, u16 bit count;
//            palette entries of 3 bytes, always 2^bits of them
//       16   OS/2 2.x, short: i32 width, i32 height, u16 planes, u16 bit count
//       40   BITMAPINFOHEADER: i32 width, i32 height, u16 planes, u16 bit count,
//            u32 compression (+16), u32 image size, i32 x and y resolution,
//            u32 colours used (+32; 0 means 2^bits), u32 colours important
//       52   as 40, then the red, green and blue masks (+40, +44, +48)
//       56   as 52, then the alpha mask (+52)
//       64   OS/2 2.x: as 40, then 24 bytes of OS/2 fields (no masks)
//       108  V4: as 56, then colour space and end points; 124 V5: and profile
//   then     after a 40- or 64-byte header with BI_BITFIELDS, the red, green
//            and blue masks (12 bytes; no alpha)
//   then     the palette (1, 4, 8 bits): blue, green, red, unused
//   offset   the pixel data: rows padded to 4 bytes (see dib.h), the bottom row
//            first unless the height is negative (then top row first)
// Compression: 0 BI_RGB (16 bits means 5-5-5); 1 RLE8 (8 bits only); 2 RLE4
// (4 bits only); 3 BI_BITFIELDS (16 and 32 bits). RLE data are byte pairs
// (n, v): n > 0 paints n pixels of index v (RLE4: v's high and low nibble in
// turn); (0, 0) ends the line; (0, 1) ends the bitmap; (0, 2, dx, dy) moves dx
// right and dy rows on; (0, n >= 3) copies n indices (RLE4 two a byte), padded
// to an even count of bytes.
//
// Writers that encode each row to its padded width (ImageMagick) let runs
// reach up to 3 (RLE8) or 7 (RLE4) pixels past the width before the end of
// line: pixels right of the width are dropped, never wrapped into the next row.
//
// Traps: bottom-up rows; BGR order; the 32-bit BI_RGB fourth byte is alpha only
// where the header has an alpha mask field holding 0xFF000000 (as Qt reads it);
// pixels an RLE stream passes over with a delta or an early end hold index 0;
// indices past the palette are white (Qt's transparent colour, laid over white).

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/dib.h"
#include "input/memory_budget.h"
#include "input/row_decoder.h"

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kLargestInfoHeader = 124;
constexpr std::size_t kMaskBytes = 12;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

std::uint16_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t u32(const std::uint8_t* p)
{
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t i32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(u32(p));
}

std::string compressionName(std::uint32_t c)
{
    switch (c) {
        case kRgb:
            return "BI_RGB";
        case kRle8:
            return "RLE8";
        case kRle4:
            return "RLE4";
        case kBitfields:
            return "BI_BITFIELDS";
        case 4:
            return "4 (embedded JPEG)";
        case 5:
            return "5 (embedded PNG)";
        case 6:
            return "6 (BI_ALPHABITFIELDS)";
        default:
            return std::to_string(c);
    }
}

// Sequential bytes in chunks, for the RLE stream, whose length nothing tells.
class ChunkReader {
public:
    ChunkReader(const ByteSource& source, std::uint64_t start) : source_(source), next_(start), chunk_(65536)
    {
    }

    bool next(std::uint8_t& b)
    {
        if (at_ == held_ && !refill()) return false;
        b = chunk_[at_++];
        return true;
    }
    bool read(std::uint8_t* to, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (!next(to[i])) return false;
        return true;
    }

private:
    bool refill()
    {
        held_ = source_.readAt(next_, chunk_.data(), chunk_.size());
        next_ += held_;
        at_ = 0;
        return held_ > 0;
    }

    const ByteSource& source_;
    std::uint64_t next_;
    std::vector<std::uint8_t> chunk_;
    std::size_t held_ = 0;
    std::size_t at_ = 0;
};

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// How a stored row becomes colours.
enum class Pixels { Palette, Bgr, Bgrx, Masked, Rle };

class BmpDecoder final : public RowDecoder {
public:
    BmpDecoder(const ByteSource& source, const std::string& name);
private:
    void fetchRow(TColor* out) override;
    void passRows(int count) override;
    void decodeRle();
    [[noreturn]] void failPastPicture(int storedRow) const;

    const ByteSource& source_;
    Pixels pixels_ = Pixels::Bgr;
    int bits_ = 0;
    bool bottomUp_ = true;
    std::uint64_t pixelOffset_ = 0;
    std::uint64_t rowBytes_ = 0;
    dib::Palette palette_{};
    std::optional<dib::MaskedPixels> masked_;
    std::vector<std::uint8_t> row_;  // the pixels of one stored row, without padding
    // RLE: every index of the picture, top row first, decoded at the first
    // row asked for. calloc, so that pages the stream never writes stay
    // untouched zeros (index 0) until they are read.
    MemoryLease indicesLease_;  // before indices_: released after them
    std::unique_ptr<std::uint8_t, FreeDeleter> indices_;
};

BmpDecoder::BmpDecoder(const ByteSource& source, const std::string& name) : RowDecoder(name), source_(source)
{
    const std::uint64_t fileSize = source.size();
    std::array<std::uint8_t, kFileHeaderBytes + kLargestInfoHeader + kMaskBytes> head{};
    const std::size_t got = source.readAt(0, head.data(), head.size());
    if (got < kFileHeaderBytes + 4) fail("the file ends inside its headers");
    const std::uint8_t* info = head.data() + kFileHeaderBytes;
    const std::uint32_t infoSize = u32(info);
    switch (infoSize) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            break;
        default:
            fail("unknown BMP info header of " + std::to_string(infoSize) + " bytes");
    }
    std::size_t headersEnd = kFileHeaderBytes + infoSize;
    if (got < headersEnd) fail("the file ends inside its headers");

    const bool core = infoSize == 12;
    const std::int64_t width = core ? u16(info + 4) : i32(info + 4);
    const std::int64_t storedHeight = core ? u16(info + 6) : i32(info + 8);
    bits_ = core ? u16(info + 10) : u16(info + 14);
    const std::uint32_t compression = infoSize >= 40 ? u32(info + 16) : kRgb;
    const std::uint32_t coloursUsed = infoSize >= 40 ? u32(info + 32) : 0;
    // The V2 to V5 headers carry masks of their own; the 64-byte OS/2 header
    // has other fields in that place.
    const bool masksInHeader = infoSize >= 52 && infoSize != 64;
    const bool alphaMaskInHeader = infoSize >= 56 && infoSize != 64;

    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
        fail("unsupported bit count " + std::to_string(bits_));
    const bool fits = compression == kRgb || (compression == kRle8 && bits_ == 8) ||
                      (compression == kRle4 && bits_ == 4) ||
                      (compression == kBitfields && (bits_ == 16 || bits_ == 32));
    if (!fits)
        fail("unsupported compression " + compressionName(compression) + " at " + std::to_string(bits_) +
             " bits per pixel");
    if (width < 0) fail("negative width " + std::to_string(width));

    bottomUp_ = storedHeight > 0;
    const std::int64_t height = storedHeight < 0 ? -storedHeight : storedHeight;
    checkPictureSize(width, height, name);
    setSize(static_cast<int>(width), static_cast<int>(height));

    dib::Masks masks;
    if (compression == kBitfields) {
        const std::uint8_t* m = info + 40;
        if (!masksInHeader) {
            if (got < headersEnd + kMaskBytes) fail("the file ends inside its headers");
            m = head.data() + headersEnd;
            headersEnd += kMaskBytes;
        }
        masks = {u32(m), u32(m + 4), u32(m + 8), alphaMaskInHeader ? u32(m + 12) : 0};
        if (const auto problem = dib::maskProblem(masks, bits_)) fail(*problem);
        pixels_ = Pixels::Masked;
    } else if (compression == kRle8 || compression == kRle4) {
        pixels_ = Pixels::Rle;
    } else if (bits_ == 16) {
        masks = {0x7C00, 0x03E0, 0x001F, 0};
        pixels_ = Pixels::Masked;
    } else if (bits_ == 32 && alphaMaskInHeader && u32(info + 52) == 0xFF000000u) {
        masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
        pixels_ = Pixels::Masked;
    } else {
        pixels_ = bits_ == 24 ? Pixels::Bgr : bits_ == 32 ? Pixels::Bgrx : Pixels::Palette;
    }
    if (pixels_ == Pixels::Masked) masked_.emplace(masks, bits_);

    std::uint64_t dataStart = headersEnd;
    std::size_t paletteBytes = 0;
    const std::size_t entryBytes = core ? 3 : 4;
    if (bits_ <= 8) {
        const std::uint32_t entries = coloursUsed != 0 ? coloursUsed : 1u << bits_;
        if (entries > 256) fail("a palette of " + std::to_string(entries) + " colours (at most 256)");
        paletteBytes = entries * entryBytes;
        dataStart += paletteBytes;
    }
    pixelOffset_ = u32(head.data() + 10);
    if (pixelOffset_ < dataStart)
        fail("the pixel data offset " + std::to_string(pixelOffset_) + " lies inside the headers" +
             (paletteBytes > 0 ? " or the palette" : "") + ", which end at " + std::to_string(dataStart));
    if (pixelOffset_ > fileSize)
        fail("the pixel data offset " + std::to_string(pixelOffset_) + " lies past the end of the file (" +
             std::to_string(fileSize) + " bytes)");
    if (paletteBytes > 0) {
        // Wholly inside the file: it ends at the latest where the pixel data
        // start, and they start inside the file.
        std::vector<std::uint8_t> entries(paletteBytes);
        entries.resize(source.readAt(headersEnd, entries.data(), entries.size()));
        palette_ = dib::readPalette(entries, static_cast<int>(entryBytes), kWhite);
    }
    if (pixels_ == Pixels::Rle) return;

    // Every stored row must be there, up to the last pixel byte of the last
    // row (its padding may be missing): the skip path reads nothing, so this is
    // where it finds a cut file.
    const auto w = static_cast<std::uint64_t>(width);
    const auto depth = static_cast<unsigned>(bits_);
    rowBytes_ = dib::paddedRowBytes(w, depth);
    const std::uint64_t usedBytes = dib::usedRowBytes(w, depth);
    const std::uint64_t available = fileSize - pixelOffset_;
    const auto rows = static_cast<std::uint64_t>(height);
    if (available < (rows - 1) * rowBytes_ + usedBytes) {
        const std::uint64_t whole = available < usedBytes ? 0 : (available - usedBytes) / rowBytes_ + 1;
        failEndsAtRow(static_cast<int>(whole) + 1);
    }
    row_.resize(usedBytes);
}

void BmpDecoder::fetchRow(TColor* out)
{
    if (pixels_ == Pixels::Rle) {
        if (!indices_) decodeRle();
        const std::size_t at = static_cast<std::size_t>(nextRow()) * static_cast<std::size_t>(width());
        dib::paletteRow(indices_.get() + at, width(), 8, palette_, out);
        return;
    }
    const int stored = bottomUp_ ? height() - 1 - nextRow() : nextRow();
    const std::uint64_t at = pixelOffset_ + static_cast<std::uint64_t>(stored) * rowBytes_;
    // Checked against the size when opened; a shorter read means the file shrank since.
    if (source_.readAt(at, row_.data(), row_.size()) != row_.size()) failEndsAtRow(stored + 1);
    switch (pixels_) {
        case Pixels::Palette:
            dib::paletteRow(row_.data(), width(), bits_, palette_, out);
            break;
        case Pixels::Bgr:
            dib::bgrRow(row_.data(), width(), out);
            break;
        case Pixels::Bgrx:
            dib::bgrxRow(row_.data(), width(), out);
            break;
        case Pixels::Masked:
            masked_->row(row_.data(), width(), out);
            break;
        case Pixels::Rle:
            break;
    }
}

void BmpDecoder::passRows(int)
{
    // Uncompressed rows were checked when the file was opened; an RLE stream
    // is checked whole, as for reading.
    if (pixels_ == Pixels::Rle && !indices_) decodeRle();
}

void BmpDecoder::failPastPicture(int storedRow) const
{
    fail("the RLE data reach past the picture in row " + std::to_string(storedRow + 1) + " of " +
         std::to_string(height()));
}

void BmpDecoder::decodeRle()
{
    const int w = width();
    const int h = height();
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    indicesLease_ = MemoryLease(count);
    indices_.reset(static_cast<std::uint8_t*>(std::calloc(count, 1)));
    if (!indices_) throw std::bad_alloc();

    // x and y follow the stored order: y = 0 is the first row in the file.
    int x = 0;
    int y = 0;
    auto rowAt = [&](int stored) {
        const int top = bottomUp_ ? h - 1 - stored : stored;
        return indices_.get() + static_cast<std::size_t>(top) * static_cast<std::size_t>(w);
    };
    ChunkReader in(source_, pixelOffset_);
    std::array<std::uint8_t, 255> packed{};
    std::uint8_t n = 0;
    std::uint8_t v = 0;
    // Until the end-of-bitmap marker, or an end of line that leaves the last
    // row (data after it are not read, as Qt does).
    while (in.next(n) && in.next(v)) {
        if (n > 0) {
            const int kept = std::min<int>(n, w - x);
            std::uint8_t* to = rowAt(y) + x;
            if (bits_ == 8) {
                std::fill(to, to + kept, v);
            } else {
                const std::uint8_t pair[2] = {static_cast<std::uint8_t>(v >> 4),
                                              static_cast<std::uint8_t>(v & 0xF)};
                for (int i = 0; i < kept; ++i) to[i] = pair[i & 1];
            }
            x += kept;
        } else if (v == 0) {
            x = 0;
            if (++y == h) return;
        } else if (v == 1) {
            return;
        } else if (v == 2) {
            std::uint8_t dx = 0;
            std::uint8_t dy = 0;
            if (!in.next(dx) || !in.next(dy)) break;
            if (dx > w - x || dy >= h - y) failPastPicture(y);
            x += dx;
            y += dy;
        } else {
            // Absolute mode: v indices, the bytes padded to an even count.
            const int kept = std::min<int>(v, w - x);
            std::uint8_t* to = rowAt(y) + x;
            const std::size_t bytes = bits_ == 8 ? v : (v + 1u) / 2;
            if (!in.read(packed.data(), bytes)) break;
            for (int i = 0; i < kept; ++i) {
                const std::uint8_t byte = packed[static_cast<std::size_t>(bits_ == 8 ? i : i / 2)];
                to[i] = bits_ == 8 ? byte : static_cast<std::uint8_t>((i & 1) != 0 ? byte & 0xF : byte >> 4);
            }
            x += kept;
            std::uint8_t pad = 0;
            if (bytes % 2 != 0 && !in.next(pad)) break;
        }
    }
    // The data ran out. A stream whose last row is complete lacks only its
    // end marker; any earlier end leaves rows unwritten: a damaged file.
    if (y == h - 1 && x == w) return;
    failEndsAtRow(y + 1);
}

}  // namespace

std::unique_ptr<RowDecoder> openBmpDecoder(const ByteSource& source, const std::string& name)
{
    return std::make_unique<BmpDecoder>(source, name);
}
