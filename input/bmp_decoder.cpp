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

#include "common/bytes.h"
#include "common/errors.h"
#include "input/bmp_header.h"
#include "input/byte_source.h"
#include "input/dib.h"
#include "input/memory_budget.h"
#include "input/row_decoder.h"

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kMaskBytes = 12;
// The RLE stream is read through a buffer of this size: its length nothing tells.
constexpr std::size_t kRleBuffer = 64 * 1024;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

std::int32_t i32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(le32(p));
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

bool knownInfoSize(std::uint32_t size)
{
    switch (size) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

// The fields of the info header that decide the layout, whatever its size.
struct InfoFields {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t storedHeight = 0;  // negative: top row first
    int bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    // The V2 to V5 headers carry masks of their own; the 64-byte OS/2 header
    // has other fields in that place.
    bool masksInHeader = false;
    bool alphaMaskInHeader = false;
};

InfoFields readInfoFields(const std::uint8_t* info)
{
    InfoFields f;
    f.size = le32(info);
    const bool core = f.size == 12;
    f.width = core ? le16(info + 4) : i32(info + 4);
    f.storedHeight = core ? le16(info + 6) : i32(info + 8);
    f.bits = core ? le16(info + 10) : le16(info + 14);
    f.compression = f.size >= 40 ? le32(info + 16) : kRgb;
    f.coloursUsed = f.size >= 40 ? le32(info + 32) : 0;
    f.masksInHeader = f.size >= 52 && f.size != 64;
    f.alphaMaskInHeader = f.size >= 56 && f.size != 64;
    return f;
}

std::optional<std::string> layoutProblem(const InfoFields& f)
{
    const int bits = f.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "unsupported bit count " + std::to_string(bits);
    const bool fits = f.compression == kRgb || (f.compression == kRle8 && bits == 8) ||
                      (f.compression == kRle4 && bits == 4) ||
                      (f.compression == kBitfields && (bits == 16 || bits == 32));
    if (!fits)
        return "unsupported compression " + compressionName(f.compression) + " at " + std::to_string(bits) +
               " bits per pixel";
    if (f.width < 0) return "negative width " + std::to_string(f.width);
    return std::nullopt;
}

// The row layout, and the masks where it is Masked; `headersEnd` moves past
// masks that follow a header without their own.
std::variant<ParsedBmpHeader, std::string> chooseRowLayout(const InfoFields& f,
                                                           std::span<const std::uint8_t> head,
                                                           std::size_t& headersEnd, ParsedBmpHeader h)
{
    const std::uint8_t* info = head.data() + kFileHeaderBytes;
    if (f.compression == kBitfields) {
        const std::uint8_t* m = info + 40;
        if (!f.masksInHeader) {
            if (head.size() < headersEnd + kMaskBytes) return std::string("the file ends inside its headers");
            m = head.data() + headersEnd;
            headersEnd += kMaskBytes;
        }
        h.masks = {le32(m), le32(m + 4), le32(m + 8), f.alphaMaskInHeader ? le32(m + 12) : 0};
        if (const auto problem = dib::maskProblem(h.masks, h.bits)) return *problem;
        h.layout = RowLayout::Masked;
    } else if (f.compression == kRle8 || f.compression == kRle4) {
        h.layout = RowLayout::Rle;
    } else if (h.bits == 16) {
        h.masks = {0x7C00, 0x03E0, 0x001F, 0};
        h.layout = RowLayout::Masked;
    } else if (h.bits == 32 && f.alphaMaskInHeader && le32(info + 52) == 0xFF000000u) {
        h.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
        h.layout = RowLayout::Masked;
    } else {
        h.layout = h.bits == 24 ? RowLayout::Bgr : h.bits == 32 ? RowLayout::Bgrx : RowLayout::Palette;
    }
    return h;
}

// The palette behind the headers, and the pixel data offset checked against both.
std::optional<std::string> placePaletteAndPixels(const InfoFields& f, std::span<const std::uint8_t> head,
                                                 std::uint64_t fileSize, std::size_t headersEnd,
                                                 ParsedBmpHeader& h)
{
    std::uint64_t dataStart = headersEnd;
    h.paletteAt = headersEnd;
    h.paletteEntryBytes = f.size == 12 ? 3 : 4;
    if (h.bits <= 8) {
        const std::uint32_t entries = f.coloursUsed != 0 ? f.coloursUsed : 1u << h.bits;
        if (entries > 256) return "a palette of " + std::to_string(entries) + " colours (at most 256)";
        h.paletteBytes = entries * static_cast<std::size_t>(h.paletteEntryBytes);
        dataStart += h.paletteBytes;
    }
    h.pixelOffset = le32(head.data() + 10);
    if (h.pixelOffset < dataStart)
        return "the pixel data offset " + std::to_string(h.pixelOffset) + " lies inside the headers" +
               (h.paletteBytes > 0 ? " or the palette" : "") + ", which end at " + std::to_string(dataStart);
    if (h.pixelOffset > fileSize)
        return "the pixel data offset " + std::to_string(h.pixelOffset) + " lies past the end of the file (" +
               std::to_string(fileSize) + " bytes)";
    return std::nullopt;
}

}  // namespace

std::variant<ParsedBmpHeader, std::string> parseBmpHeader(std::span<const std::uint8_t> head,
                                                          std::uint64_t fileSize)
{
    head = head.first(std::min(head.size(), kBmpHeadBytes));
    if (head.size() < kFileHeaderBytes + 4) return std::string("the file ends inside its headers");
    const std::uint32_t infoSize = le32(head.data() + kFileHeaderBytes);
    if (!knownInfoSize(infoSize)) return "unknown BMP info header of " + std::to_string(infoSize) + " bytes";
    std::size_t headersEnd = kFileHeaderBytes + infoSize;
    if (head.size() < headersEnd) return std::string("the file ends inside its headers");
    const InfoFields f = readInfoFields(head.data() + kFileHeaderBytes);
    if (auto problem = layoutProblem(f)) return *problem;

    ParsedBmpHeader h;
    h.width = f.width;
    h.bottomUp = f.storedHeight > 0;
    h.height = f.storedHeight < 0 ? -f.storedHeight : f.storedHeight;
    h.bits = f.bits;
    if (auto problem = pictureSizeProblem(h.width, h.height)) return *problem;

    auto laid = chooseRowLayout(f, head, headersEnd, h);
    if (std::holds_alternative<std::string>(laid)) return laid;
    h = std::get<ParsedBmpHeader>(laid);
    if (auto problem = placePaletteAndPixels(f, head, fileSize, headersEnd, h)) return *problem;
    return h;
}

namespace {

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// Every palette index of an RLE picture, top row first, written as the stream
// says. Positions follow the stored order: y = 0 is the first row in the file.
class RleCanvas {
public:
    RleCanvas(std::uint8_t* indices, int width, int height, bool bottomUp, int bits)
        : indices_(indices), w_(width), h_(height), bottomUp_(bottomUp), bits_(bits)
    {
    }

    int x() const { return x_; }
    int y() const { return y_; }
    // Whether the last row is complete: a stream that ends there lacks only its end marker.
    bool complete() const { return y_ == h_ - 1 && x_ == w_; }

    // n pixels of index v (RLE4: v's high and low nibble in turn); pixels
    // right of the width are dropped.
    void run(int n, std::uint8_t v)
    {
        const int kept = std::min(n, w_ - x_);
        std::uint8_t* to = here();
        if (bits_ == 8) {
            std::fill(to, to + kept, v);
        } else {
            const std::uint8_t pair[2] = {static_cast<std::uint8_t>(v >> 4),
                                          static_cast<std::uint8_t>(v & 0xF)};
            for (int i = 0; i < kept; ++i) to[i] = pair[i & 1];
        }
        x_ += kept;
    }

    // n indices from `in`, the bytes padded to an even count; false where the data end.
    bool absolute(ByteReader& in, int n)
    {
        const int kept = std::min(n, w_ - x_);
        std::uint8_t* to = here();
        const auto bytes = static_cast<std::size_t>(bits_ == 8 ? n : (n + 1) / 2);
        if (in.read(packed_.data(), bytes) != bytes) return false;
        for (int i = 0; i < kept; ++i) {
            const std::uint8_t byte = packed_[static_cast<std::size_t>(bits_ == 8 ? i : i / 2)];
            to[i] = bits_ == 8 ? byte : static_cast<std::uint8_t>((i & 1) != 0 ? byte & 0xF : byte >> 4);
        }
        x_ += kept;
        std::uint8_t pad = 0;
        return bytes % 2 == 0 || in.next(pad);
    }

    // To the start of the next row; false once that leaves the picture.
    bool endLine()
    {
        x_ = 0;
        return ++y_ != h_;
    }

    // false where the move leaves the picture.
    bool move(int dx, int dy)
    {
        if (dx > w_ - x_ || dy >= h_ - y_) return false;
        x_ += dx;
        y_ += dy;
        return true;
    }

private:
    std::uint8_t* here() const
    {
        const int top = bottomUp_ ? h_ - 1 - y_ : y_;
        return indices_ + static_cast<std::size_t>(top) * static_cast<std::size_t>(w_) +
               static_cast<std::size_t>(x_);
    }

    std::uint8_t* indices_;
    int w_;
    int h_;
    bool bottomUp_;
    int bits_;
    int x_ = 0;
    int y_ = 0;
    std::array<std::uint8_t, 255> packed_{};  // the bytes of one absolute run
};

class BmpDecoder final : public RowDecoder {
public:
    BmpDecoder(const ByteSource& source, const std::string& name);

private:
    void fetchRow(TColor* out) override;
    void passRows(int count) override;
    void readPalette();
    // Every stored row must be there, up to the last pixel byte of the last
    // row (its padding may be missing): the skip path reads nothing, so this
    // is where it finds a cut file.
    void checkStoredRows(std::uint64_t fileSize);
    void decodeRle();
    // Follows the stream until its end marker; false where the data run out first.
    bool followRle(RleCanvas& canvas);
    [[noreturn]] void failPastPicture(int storedRow) const;

    const ByteSource& source_;
    ParsedBmpHeader header_;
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
    std::array<std::uint8_t, kBmpHeadBytes> head{};
    const std::size_t got = source.readAt(0, head.data(), head.size());
    auto parsed = parseBmpHeader({head.data(), got}, fileSize);
    if (const std::string* problem = std::get_if<std::string>(&parsed)) fail(*problem);
    header_ = std::get<ParsedBmpHeader>(parsed);
    setSize(static_cast<int>(header_.width), static_cast<int>(header_.height));
    if (header_.layout == RowLayout::Masked) masked_.emplace(header_.masks, header_.bits);
    readPalette();
    if (header_.layout != RowLayout::Rle) checkStoredRows(fileSize);
}

void BmpDecoder::readPalette()
{
    if (header_.paletteBytes == 0) return;
    // Wholly inside the file: it ends at the latest where the pixel data
    // start, and they start inside the file.
    std::vector<std::uint8_t> entries(header_.paletteBytes);
    entries.resize(source_.readAt(header_.paletteAt, entries.data(), entries.size()));
    palette_ = dib::readPalette(entries, header_.paletteEntryBytes, kWhite);
}

void BmpDecoder::checkStoredRows(std::uint64_t fileSize)
{
    const auto w = static_cast<std::uint64_t>(header_.width);
    const auto depth = static_cast<unsigned>(header_.bits);
    rowBytes_ = paddedRowBytes(w, depth);
    const std::uint64_t usedBytes = dib::usedRowBytes(w, depth);
    const std::uint64_t available = fileSize - header_.pixelOffset;
    const auto rows = static_cast<std::uint64_t>(header_.height);
    if (available < (rows - 1) * rowBytes_ + usedBytes) {
        const std::uint64_t whole = available < usedBytes ? 0 : (available - usedBytes) / rowBytes_ + 1;
        failEndsAtRow(static_cast<int>(whole) + 1);
    }
    row_.resize(static_cast<std::size_t>(usedBytes));
}

void BmpDecoder::fetchRow(TColor* out)
{
    if (header_.layout == RowLayout::Rle) {
        if (!indices_) decodeRle();
        const std::size_t at = static_cast<std::size_t>(nextRow()) * static_cast<std::size_t>(width());
        dib::paletteRow(indices_.get() + at, width(), 8, palette_, out);
        return;
    }
    const int stored = header_.bottomUp ? height() - 1 - nextRow() : nextRow();
    const std::uint64_t at = header_.pixelOffset + static_cast<std::uint64_t>(stored) * rowBytes_;
    // Checked against the size when opened; a shorter read means the file shrank since.
    if (source_.readAt(at, row_.data(), row_.size()) != row_.size()) failEndsAtRow(stored + 1);
    switch (header_.layout) {
        case RowLayout::Palette:
            dib::paletteRow(row_.data(), width(), header_.bits, palette_, out);
            break;
        case RowLayout::Bgr:
            dib::bgrRow(row_.data(), width(), out);
            break;
        case RowLayout::Bgrx:
            dib::bgrxRow(row_.data(), width(), out);
            break;
        case RowLayout::Masked:
            masked_->row(row_.data(), width(), out);
            break;
        case RowLayout::Rle:
            break;
    }
}

void BmpDecoder::passRows(int)
{
    // Uncompressed rows were checked when the file was opened; an RLE stream
    // is checked whole, as for reading.
    if (header_.layout == RowLayout::Rle && !indices_) decodeRle();
}

void BmpDecoder::failPastPicture(int storedRow) const
{
    fail("the RLE data reach past the picture in row " + std::to_string(storedRow + 1) + " of " +
         std::to_string(height()));
}

void BmpDecoder::decodeRle()
{
    const std::size_t count = static_cast<std::size_t>(width()) * static_cast<std::size_t>(height());
    indicesLease_ = MemoryLease(count);
    indices_.reset(static_cast<std::uint8_t*>(std::calloc(count, 1)));
    if (!indices_) throw std::bad_alloc();
    RleCanvas canvas(indices_.get(), width(), height(), header_.bottomUp, header_.bits);
    if (followRle(canvas)) return;
    // The data ran out. A stream whose last row is complete lacks only its
    // end marker; any earlier end leaves rows unwritten: a damaged file.
    if (canvas.complete()) return;
    failEndsAtRow(canvas.y() + 1);
}

bool BmpDecoder::followRle(RleCanvas& canvas)
{
    ByteReader in(source_, header_.pixelOffset, kRleBuffer);
    std::uint8_t n = 0;
    std::uint8_t v = 0;
    // Until the end-of-bitmap marker, or an end of line that leaves the last
    // row (data after it are not read, as Qt does).
    while (in.next(n) && in.next(v)) {
        if (n > 0) {
            canvas.run(n, v);
        } else if (v == 0) {
            if (!canvas.endLine()) return true;
        } else if (v == 1) {
            return true;
        } else if (v == 2) {
            std::uint8_t dx = 0;
            std::uint8_t dy = 0;
            if (!in.next(dx) || !in.next(dy)) return false;
            if (!canvas.move(dx, dy)) failPastPicture(canvas.y());
        } else if (!canvas.absolute(in, v)) {
            return false;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<RowDecoder> openBmpDecoder(const ByteSource& source, const std::string& name)
{
    return std::make_unique<BmpDecoder>(source, name);
}
