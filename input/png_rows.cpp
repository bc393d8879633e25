#include "input/png_rows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "input/byte_source.h"

namespace {

// Compressed bytes read at a time: above ByteReader's buffer, so they come
// straight from the source.
constexpr std::size_t kInputBytes = std::size_t{256} << 10;
// Inflated bytes a call: enough to keep the inflater out of its own buffers.
constexpr std::size_t kBatchBytes = std::size_t{128} << 10;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// libpng takes longer chunks than this only for IDAT, and only up to what the
// rows need (see idatLimitOf); an ancillary one it would warn about.
constexpr std::uint32_t kChunkMallocMax = 8000000;

constexpr std::uint32_t chunkType(const char (&name)[5])
{
    return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 |
           std::uint32_t{static_cast<std::uint8_t>(name[3])};
}
constexpr std::uint32_t kIdat = chunkType("IDAT");
constexpr std::uint32_t kIend = chunkType("IEND");
constexpr std::uint32_t kIhdr = chunkType("IHDR");

// A chunk type is four ASCII letters.
bool validType(const std::uint8_t* type)
{
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// libpng's largest IDAT chunk: the rows' bytes and deflate's overhead, at
// least its limit for every chunk.
std::uint64_t idatLimitOf(const PngRowFormat& f)
{
    const std::uint64_t rowFactor =
        std::uint64_t{f.width} * static_cast<unsigned>(f.channels) * (f.bitDepth > 8 ? 2 : 1) + 1 +
        (f.interlaced ? 6 : 0);
    std::uint64_t limit = kMaxChunkLength;
    if (f.height <= 0xFFFFFFFFu / rowFactor) {
        limit = f.height * rowFactor;
        limit += 6 + 5 * (limit / std::min<std::uint64_t>(rowFactor, 32566) + 1);
        limit = std::min<std::uint64_t>(limit, kMaxChunkLength);
    }
    return std::max<std::uint64_t>(limit, kChunkMallocMax);
}

// ---- the filters ----------------------------------------------------------

// The predictor of the Paeth filter, from the bytes left (a), above (b) and
// above left (c).
inline int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// `row` and `above` point at the samples (after the filter byte). Bpp is the
// distance to the left in bytes; the first Bpp bytes have nothing there.
template <std::size_t Bpp>
void unfilterRow(int filter, std::uint8_t* row, const std::uint8_t* above, std::size_t n)
{
    switch (filter) {
        case 1:
            for (std::size_t i = Bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - Bpp]);
            break;
        case 2:
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < Bpp && i < n; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + (above[i] >> 1));
            for (std::size_t i = Bpp; i < n; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - Bpp] + above[i]) >> 1));
            break;
        case 4:
            for (std::size_t i = 0; i < Bpp && i < n; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
            if constexpr (Bpp == 3 || Bpp == 4) {
                // A pixel at a time, its left, upper and upper-left neighbours in
                // registers: the compiler keeps the three lanes' work side by side.
                std::array<int, Bpp> a{}, c{};
                for (std::size_t k = 0; k < Bpp && k < n; ++k) {
                    a[k] = row[k];
                    c[k] = above[k];
                }
                for (std::size_t i = Bpp; i + Bpp <= n; i += Bpp) {
                    for (std::size_t k = 0; k < Bpp; ++k) {
                        const int b = above[i + k];
                        a[k] = static_cast<std::uint8_t>(row[i + k] + paeth(a[k], b, c[k]));
                        row[i + k] = static_cast<std::uint8_t>(a[k]);
                        c[k] = b;
                    }
                }
            } else {
                for (std::size_t i = Bpp; i < n; ++i)
                    row[i] =
                        static_cast<std::uint8_t>(row[i] + paeth(row[i - Bpp], above[i], above[i - Bpp]));
            }
            break;
        default:
            break;
    }
}

using Unfilter = void (*)(int, std::uint8_t*, const std::uint8_t*, std::size_t);

Unfilter unfilterFor(std::size_t bpp)
{
    switch (bpp) {
        case 1:
            return unfilterRow<1>;
        case 2:
            return unfilterRow<2>;
        case 3:
            return unfilterRow<3>;
        case 4:
            return unfilterRow<4>;
        case 6:
            return unfilterRow<6>;
        default:
            return unfilterRow<8>;
    }
}

}  // namespace

std::size_t PngRowReader::strideOf(const PngPass& p) const
{
    const std::uint64_t bits = std::uint64_t{p.columns} * static_cast<unsigned>(format_.channels) *
                               static_cast<unsigned>(format_.bitDepth);
    return static_cast<std::size_t>((bits + 7) / 8) + 1;
}

std::vector<PngPass> pngPasses(const PngRowFormat& format)
{
    if (!format.interlaced) return {{0, 1, 0, 1, format.width, format.height}};
    // Adam7: start row, row step, start column, column step of each pass.
    constexpr std::uint32_t kAdam7[7][4] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                                            {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};
    std::vector<PngPass> passes;
    for (const auto& a : kAdam7) {
        PngPass p{a[0], a[1], a[2], a[3], 0, 0};
        if (format.width > p.startColumn)
            p.columns = (format.width - p.startColumn + p.columnStep - 1) / p.columnStep;
        if (format.height > p.startRow) p.rows = (format.height - p.startRow + p.rowStep - 1) / p.rowStep;
        // An empty pass stores nothing, and libpng passes over it too.
        if (p.columns > 0 && p.rows > 0) passes.push_back(p);
    }
    return passes;
}

PngRowReader::PngRowReader(ByteReader& reader, std::uint32_t idatLength, const PngRowFormat& format)
    : reader_(reader), format_(format), passes_(pngPasses(format))
{
    std::uint64_t inflated = 0;
    for (const PngPass& p : passes_) inflated += std::uint64_t{p.rows} * strideOf(p);
    const std::size_t fullStride = strideOf({0, 1, 0, 1, format.width, format.height});
    pixelBytes_ = std::max<std::size_t>(1, static_cast<std::size_t>(format.channels * format.bitDepth / 8));
    idatLimit_ = idatLimitOf(format);
    if (idatLength > kMaxChunkLength || idatLength > idatLimit_ || idatLength < 2) return;

    // The zlib header as zlib takes it at once: deflate (8), a window of at
    // most 32 KiB, the check bits, no preset dictionary. A smaller window
    // bounds the distances zlib allows, which the inflaters do not all
    // check; it cannot matter when the rows fit inside it.
    in_.resize(kInputBytes);
    crc_ = crc32Update(0, reinterpret_cast<const std::uint8_t*>("IDAT"), 4);
    idatLeft_ = idatLength;
    const std::size_t first = std::min<std::size_t>(idatLength, in_.size());
    if (!readChunkBytes(in_.data(), first)) return;
    const unsigned cmf = in_[0];
    const unsigned flg = in_[1];
    const unsigned windowBits = (cmf >> 4) + 8;
    if ((cmf & 0x0F) != 8 || windowBits > 15 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) return;
    if (windowBits < 15 && inflated > (std::uint64_t{1} << windowBits)) return;

    inflater_ = makeInflater();
    inflater_->setInput(in_.data(), first);
    // Room for a batch of the widest rows and the row above it.
    const std::size_t batch =
        std::min<std::size_t>(std::max<std::size_t>(1, kBatchBytes / fullStride), format.height);
    rows_.assign((batch + 1) * fullStride, 0);
    stride_ = strideOf(passes_[0]);
    rowBytes_ = stride_ - 1;
    usable_ = true;
}

std::uint64_t PngRowReader::rowCount() const
{
    std::uint64_t rows = 0;
    for (const PngPass& p : passes_) rows += p.rows;
    return rows;
}

const std::uint8_t* PngRowReader::next()
{
    if (failed_ || !usable_) return nullptr;
    if (batchNext_ == batchFilled_ && !fillBatch()) {
        failed_ = true;
        return nullptr;
    }
    ++rowInPass_;
    return slot(1 + batchNext_++) + 1;
}

bool PngRowReader::fillBatch()
{
    if (passInflated_ == passes_[pass_].rows) {
        // The next pass: its own row width, nothing above its first row.
        if (pass_ + 1 == passes_.size()) return false;
        ++pass_;
        rowInPass_ = 0;
        passInflated_ = 0;
        stride_ = strideOf(passes_[pass_]);
        rowBytes_ = stride_ - 1;
        std::memset(slot(0), 0, stride_);
    } else if (batchFilled_ > 0) {
        std::memcpy(slot(0), slot(batchFilled_), stride_);
    }
    const PngPass& p = passes_[pass_];
    const std::size_t room = rows_.size() / stride_ - 1;
    const std::size_t n = std::min<std::size_t>(room, p.rows - passInflated_);
    if (!inflateInto(slot(1), n * stride_)) return false;
    const Unfilter unfilter = unfilterFor(pixelBytes_);
    for (std::size_t i = 1; i <= n; ++i) {
        std::uint8_t* row = slot(i);
        if (row[0] > 4) return false;
        if (row[0] != 0) unfilter(row[0], row + 1, slot(i - 1) + 1, rowBytes_);
    }
    batchFilled_ = n;
    batchNext_ = 0;
    passInflated_ += static_cast<std::uint32_t>(n);
    const bool last = pass_ + 1 == passes_.size() && passInflated_ == p.rows;
    return !last || finishStreamAndFile();
}

// One call of the inflater into `room` bytes at `out`, then input from the
// chunks where it used all it had; false where the data fail or stop giving
// anything. The inflater is called before more input is sought: it may hold
// output back from its last input (ISA-L does, near the end of a call's
// room), which it gives out only when called again.
bool PngRowReader::inflateStep(std::uint8_t* out, std::size_t room, std::size_t& written)
{
    const std::size_t before = inflater_->inputLeft();
    written = 0;
    const Inflater::Status status = inflater_->inflate(out, room, written);
    if (status == Inflater::Status::Error) return false;
    if (status == Inflater::Status::End) streamEnded_ = true;
    if (written > 0 || inflater_->inputLeft() != before || streamEnded_) return true;
    return inflater_->inputLeft() == 0 && nextInput();
}

bool PngRowReader::inflateInto(std::uint8_t* out, std::size_t count)
{
    while (count > 0) {
        if (streamEnded_) return false;  // the stream ended before the rows
        std::size_t written = 0;
        if (!inflateStep(out, count, written)) return false;
        out += written;
        count -= written;
    }
    return true;
}

bool PngRowReader::readChunkBytes(std::uint8_t* to, std::size_t count)
{
    const std::size_t got = reader_.read(to, count);
    crc_ = crc32Update(crc_, to, got);
    idatLeft_ -= static_cast<std::uint32_t>(got);
    return got == count;
}

// The next compressed bytes, from this IDAT chunk or the next ones.
bool PngRowReader::nextInput()
{
    while (idatLeft_ == 0)
        if (!nextIdatChunk()) return false;
    const std::size_t n = std::min<std::size_t>(idatLeft_, in_.size());
    if (!readChunkBytes(in_.data(), n)) return false;
    inflater_->setInput(in_.data(), n);
    return true;
}

// The CRC of the chunk whose data were all read.
bool PngRowReader::finishIdat()
{
    std::uint8_t stored[4];
    return reader_.read(stored, 4) == 4 && be32(stored) == crc_;
}

bool PngRowReader::nextIdatChunk()
{
    if (!finishIdat()) return false;
    std::uint8_t header[8];
    if (reader_.read(header, 8) != 8) return false;
    const std::uint32_t length = be32(header);
    if (be32(header + 4) != kIdat || length > kMaxChunkLength || length > idatLimit_) return false;
    crc_ = crc32Update(0, header + 4, 4);
    idatLeft_ = length;
    return true;
}

// After the last row: the rest of the zlib stream (surplus data passes, as in
// libpng), the rest of its chunk, then the chunks up to IEND, their CRCs
// checked; a file that ends on the way is whole.
bool PngRowReader::finishStreamAndFile()
{
    std::array<std::uint8_t, 4096> surplus;
    while (!streamEnded_) {
        std::size_t written = 0;
        if (!inflateStep(surplus.data(), surplus.size(), written)) return false;
    }
    while (idatLeft_ > 0)
        if (!readChunkBytes(in_.data(), std::min<std::size_t>(idatLeft_, in_.size()))) return false;
    if (!finishIdat()) return false;

    for (;;) {
        std::uint8_t header[8];
        if (reader_.read(header, 8) != 8) return true;
        const std::uint32_t length = be32(header);
        const std::uint32_t type = be32(header + 4);
        // libpng's verdict for the rare ones: a second IHDR, more IDAT, odd names or lengths.
        if (length > kChunkMallocMax || !validType(header + 4) || type == kIhdr || type == kIdat)
            return false;
        crc_ = crc32Update(0, header + 4, 4);
        for (std::uint32_t left = length; left > 0;) {
            const std::size_t n = std::min<std::size_t>(left, in_.size());
            const std::size_t got = reader_.read(in_.data(), n);
            if (got < n) return true;
            crc_ = crc32Update(crc_, in_.data(), got);
            left -= static_cast<std::uint32_t>(got);
        }
        std::uint8_t stored[4];
        if (reader_.read(stored, 4) != 4) return true;
        if (be32(stored) != crc_) return false;
        if (type == kIend) return true;
    }
}
