// PNG: the header chunks by libpng; the pixel data, interlaced or not, by our
// own code (the IDAT chunks, their CRCs, the zlib stream through
// input/inflate, the row filters), or by libpng where a file departs from the
// common way. Either hands its rows as stored (samples packed below 8 bits,
// 16-bit ones big-endian, pass by pass) to the same converters.
//
// Layout: the 8-byte signature 89 50 4E 47 0D 0A 1A 0A, then chunks: a
// big-endian 32-bit length, a 4-letter type, the data, and a CRC-32 over type
// and data. IHDR comes first (width, height, bit depth, colour type, interlace);
// PLTE holds a palette; tRNS gives palette alphas or one grey/RGB key colour
// that is transparent; the IDAT chunks together carry one zlib stream (ending
// in an Adler-32 of the inflated bytes) of rows, each a filter byte and then
// samples packed most significant bits first, 16-bit samples big-endian; IEND
// closes the file. Adam7 interlacing stores seven passes of sub-sampled
// pixels, so no row is complete before the last pass.
//
// Traps:
// - libpng only warns about a bad CRC on an ancillary chunk, and about a broken
//   zlib stream found while finishing the pixel data (a wrong Adler-32 among
//   them); we make both errors.
// - A palette index beyond the palette's end shows palette entry 0 (as in Qt),
//   not libpng's black, whoever read the rows: palettes are looked up here,
//   and libpng's transformations, which would refuse such an index, are not
//   used.
// - gAMA, cHRM, sRGB, iCCP and the text chunks are not even parsed (Qt applies
//   none of them); their CRCs are still checked.
// - libpng reads the pixel data in pieces and cannot take part of one, so a
//   cut would be noticed up to a piece early; near the end of the data it is
//   made to read byte by byte, and the row named is the one the cut falls in.
//   The last row is read in whole pieces again: libpng finishes the stream
//   with a single inflate call, which must hold the Adler-32 to check it.
// - png_set_option takes a boolean: PNG_OPTION_OFF (2) switches an option on.
// - The size is checked before libpng allocates its row buffers; libpng's own
//   size limits are raised so that ours answers a huge header.
// - Our own reading of the pixel data goes only the common way: any departure
//   (a cut, a CRC or checksum that fails, a filter type above 4, a chunk out
//   of order, a zlib header libpng would look at twice) hands the file to
//   libpng from its start, which passes over the rows already handed out and
//   then decides, so every message and every row named is libpng's.
// - A tRNS key beyond the samples' range is cut to their bits, as libpng
//   compares it.

#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/errors.h"
#include "input/byte_source.h"
#include "input/inflate.h"
#include "input/memory_budget.h"
#include "input/png_rows.h"
#include "input/row_decoder.h"

namespace {

// libpng reads the pixel data in pieces of this size; near the end of the
// data it is switched to single bytes (see readFn).
constexpr std::size_t kIdatPiece = 8192;
constexpr std::size_t kInputChunk = 64 * 1024;

// Everything libpng's callbacks reach, kept out of the guarded frames so that
// nothing in them is left indeterminate by a longjmp.
struct PngContext {
    explicit PngContext(const ByteSource& bytes) : reader(bytes, 0, kInputChunk) {}
    PngContext(const PngContext&) = delete;
    PngContext& operator=(const PngContext&) = delete;
    ~PngContext()
    {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump{};

    ByteReader reader;             // reads ahead a buffer's worth
    bool nearEnd = false;          // less than one piece of data left: libpng reads byte by byte
    bool lastRow = false;          // whole pieces again, for the checksum (see readRawRow)
    bool ended = false;            // the data ran out
    std::exception_ptr readError;  // a failed read of the source, rethrown after libpng returns
    bool outOfMemory = false;      // an allocation of libpng's failed (its message has no code)
    char message[256] = {};
};

png_voidp mallocFn(png_structp png, png_alloc_size_t size)
{
    png_voidp block = std::malloc(size);
    if (block == nullptr) static_cast<PngContext*>(png_get_mem_ptr(png))->outOfMemory = true;
    return block;
}

void freeFn(png_structp, png_voidp block)
{
    std::free(block);
}

[[noreturn]] void errorFn(png_structp png, png_const_charp message)
{
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    std::strncpy(ctx->message, message, sizeof ctx->message - 1);
    std::longjmp(ctx->jump, 1);
}

// libpng turns a broken zlib stream found while finishing the pixel data (a
// wrong Adler-32 among them) into a warning; only surplus data after complete
// pixels may pass, as Qt shows such files.
void warningFn(png_structp png, png_const_charp message)
{
    constexpr png_uint_32 kIdat = 0x49444154;  // "IDAT"
    if (png_get_io_chunk_type(png) != kIdat) return;
    for (const char* surplus : {"Extra compressed data", "Too much image data", "Too many IDATs found"})
        if (std::strstr(message, surplus) != nullptr) return;
    errorFn(png, message);
}

// Hands libpng the bytes it asks for. Once less than a piece is left, libpng
// is made to ask byte by byte, so that the row the data runs out in is the
// one reported (a short piece would fail at the row that asked for it).
void readFn(png_structp png, png_bytep data, std::size_t length)
{
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    bool more = true;
    try {
        length -= ctx->reader.read(data, length);
        if (length == 0 && !ctx->nearEnd && !ctx->lastRow) more = ctx->reader.hasMore(kIdatPiece);
    } catch (...) {
        ctx->readError = std::current_exception();
    }
    if (ctx->readError) std::longjmp(ctx->jump, 1);
    if (length > 0) {
        ctx->ended = true;
        png_error(png, "the file ends early");
    }
    if (!more) {
        ctx->nearEnd = true;
        png_set_compression_buffer_size(png, 1);
    }
}

// The ancillary chunks libpng knows but we never use: skipped unparsed.
// (tRNS is kept; PLTE, IHDR, IDAT and IEND are critical.)
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
    "sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// The guarded calls: each returns false where libpng stopped (see the context
// for why). They hold no C++ objects with destructors, as the longjmp passes
// over their frames.
bool createRead(PngContext& ctx)
{
    if (setjmp(ctx.jump)) return false;
    ctx.png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &ctx, errorFn, warningFn, &ctx, mallocFn, freeFn);
    // Null for a failed allocation (flagged by mallocFn) or a libpng that is not ours.
    if (ctx.png == nullptr) return false;
    ctx.info = png_create_info_struct(ctx.png);
    return ctx.info != nullptr;
}

bool readInfo(PngContext& ctx)
{
    if (setjmp(ctx.jump)) return false;
    png_set_read_fn(ctx.png, &ctx, readFn);
    png_set_crc_action(ctx.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_option(ctx.png, PNG_IGNORE_ADLER32, 0);  // a boolean, not PNG_OPTION_OFF
    png_set_compression_buffer_size(ctx.png, kIdatPiece);
    png_set_user_limits(ctx.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_keep_unknown_chunks(ctx.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(ctx.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                static_cast<int>(sizeof kIgnoredChunks / 5));
    png_read_info(ctx.png, ctx.info);
    return true;
}

// `last`: the last row the file stores, read in whole pieces again so that
// libpng's one inflate call after it reaches the Adler-32.
bool readRawRow(PngContext& ctx, png_bytep row, bool last)
{
    if (setjmp(ctx.jump)) return false;
    if (last && !ctx.lastRow) {
        ctx.lastRow = true;
        png_set_compression_buffer_size(ctx.png, kIdatPiece);
    }
    png_read_row(ctx.png, row, nullptr);
    return true;
}

bool readEnd(PngContext& ctx)
{
    if (setjmp(ctx.jump)) return false;
    png_read_end(ctx.png, nullptr);
    return true;
}

std::atomic<std::uint64_t> ownReads{0};
std::atomic<std::uint64_t> libpngReads{0};

class PngDecoder final : public RowDecoder {
public:
    explicit PngDecoder(const ByteSource& source, const std::string& name)
        : RowDecoder(name), source_(source), ctx_(std::make_unique<PngContext>(source))
    {
        PngContext& ctx = *ctx_;
        if (!createRead(ctx)) failFromLibrary(0);
        if (!readInfo(ctx)) failFromLibrary(0);
        setSize(static_cast<int>(png_get_image_width(ctx.png, ctx.info)),
                static_cast<int>(png_get_image_height(ctx.png, ctx.info)));

        const int colourType = png_get_color_type(ctx.png, ctx.info);
        const int depth = png_get_bit_depth(ctx.png, ctx.info);
        const bool interlaced = png_get_interlace_type(ctx.png, ctx.info) != PNG_INTERLACE_NONE;
        if (colourType == PNG_COLOR_TYPE_PALETTE) buildPalette();
        png_color_16p key = nullptr;
        const bool keyed = colourType != PNG_COLOR_TYPE_PALETTE &&
                           png_get_tRNS(ctx.png, ctx.info, nullptr, nullptr, &key) != 0 && key != nullptr;
        if (keyed) {
            // A key beyond the samples' range is cut to their bits, as libpng compares it.
            const std::uint32_t maxSample = (std::uint32_t{1} << depth) - 1;
            key_ = {key->gray & maxSample, key->red & maxSample, key->green & maxSample,
                    key->blue & maxSample};
        }
        chooseConvert(colourType, depth, keyed);
        format_ = {png_get_image_width(ctx.png, ctx.info), png_get_image_height(ctx.png, ctx.info), depth,
                   png_get_channels(ctx.png, ctx.info), interlaced};
        passes_ = pngPasses(format_);
        for (const PngPass& p : passes_) storedRows_ += p.rows;
        raw_.resize(png_get_rowbytes(ctx.png, ctx.info));
        if (pngPath() == PngPath::Own) startOwnRows();
        if (!own_) ++libpngReads;
    }

private:
    void fetchRow(TColor* out) override
    {
        if (format_.interlaced) {
            loadInterlaced();
            if (hasGrid()) {
                const int slot = gridSlot(nextRow());
                const std::size_t across = gridColumns().size();
                for (std::size_t j = 0; j < across; ++j)
                    out[gridColumns()[j]] =
                        slot < 0 ? kWhite : grid_[static_cast<std::size_t>(slot) * across + j];
            } else {
                std::copy_n(picture_.row(nextRow()), width(), out);
            }
            return;
        }
        (this->*convert_)(nextStoredRow(), static_cast<std::size_t>(width()), out);
    }

    bool fetchWholePicture(Picture& into) override
    {
        if (!format_.interlaced) return false;
        loadInterlaced();
        into = std::move(picture_);
        return true;
    }

    void passRows(int count) override
    {
        if (format_.interlaced) {
            loadInterlaced();
            return;
        }
        // Read all the same: the data and their checksums are checked on this path too.
        for (int done = 0; done < count; ++done) nextStoredRow();
    }

    // The next row the file stores (of the picture, or of a pass: storedPass_
    // and storedRow_ tell which), unfiltered and as stored, from our own
    // reading or from libpng. After the last, the rest of the file has been
    // checked.
    const std::uint8_t* nextStoredRow()
    {
        advanceStoredRow();
        const bool last = storedIndex_ == storedRows_;
        if (own_) {
            if (const std::uint8_t* raw = own_->next()) return raw;
            handToLibpng();
        }
        if (!readRawRow(*ctx_, raw_.data(), last)) failFromLibrary(storedRow_ + 1);
        if (last && !readEnd(*ctx_) && !ctx_->ended) failFromLibrary(height());
        return raw_.data();
    }

    // Moves the position (pass, picture row) on to the next stored row.
    void advanceStoredRow()
    {
        if (storedIndex_ > 0 && ++rowInPass_ == passes_[storedPass_].rows) {
            ++storedPass_;
            rowInPass_ = 0;
        }
        ++storedIndex_;
        const PngPass& p = passes_[storedPass_];
        storedRow_ = static_cast<int>(p.startRow + rowInPass_ * p.rowStep);
    }

    // Every pass at once, into the picture or the fitted path's grid of it:
    // no row is complete before the last pass.
    void loadInterlaced()
    {
        if (loaded_) return;
        loaded_ = true;
        const bool grid = hasGrid();
        const std::vector<int>& columns = gridColumns();
        if (grid) {
            grid_.assign(gridRows().size() * columns.size(), kWhite);
        } else {
            pictureLease_ = MemoryLease(static_cast<std::size_t>(width()) *
                                        static_cast<std::size_t>(height()) * sizeof(TColor));
            picture_.resize(width(), height());
        }
        std::vector<TColor> passRow(static_cast<std::size_t>(width()));
        // Of the current pass: the grid's columns it holds (their place in
        // the grid and in the pass's row).
        std::vector<std::pair<std::size_t, std::size_t>> inPass;
        std::size_t inPassOf = passes_.size();
        for (std::uint64_t left = storedRows_; left > 0; --left) {
            const std::uint8_t* raw = nextStoredRow();
            const PngPass& p = passes_[storedPass_];
            if (!grid) {
                (this->*convert_)(raw, p.columns, passRow.data());
                TColor* to = picture_.row(storedRow_) + p.startColumn;
                for (std::size_t k = 0; k < p.columns; ++k) to[k * p.columnStep] = passRow[k];
                continue;
            }
            if (inPassOf != storedPass_) {
                inPassOf = storedPass_;
                inPass.clear();
                for (std::size_t j = 0; j < columns.size(); ++j) {
                    const auto x = static_cast<std::uint32_t>(columns[j]);
                    if (x >= p.startColumn && (x - p.startColumn) % p.columnStep == 0)
                        inPass.emplace_back(j, (x - p.startColumn) / p.columnStep);
                }
            }
            const int slot = gridSlot(storedRow_);
            if (slot < 0 || inPass.empty()) continue;
            (this->*convert_)(raw, p.columns, passRow.data());
            TColor* to = grid_.data() + static_cast<std::size_t>(slot) * columns.size();
            for (const auto& [j, k] : inPass) to[j] = passRow[k];
        }
    }

    // Our own reading of the pixel data, where the file allows it: libpng
    // has read the first IDAT chunk's header, whose data follow.
    void startOwnRows()
    {
        PngContext& ctx = *ctx_;
        const std::uint64_t at = ctx.reader.position();
        std::uint8_t header[8];
        if (at < 8 || source_.readAt(at - 8, header, 8) != 8 || std::memcmp(header + 4, "IDAT", 4) != 0)
            return;
        own_ = std::make_unique<PngRowReader>(ctx.reader, be32(header), format_);
        ++ownReads;
        // Data that do not start the common way go to libpng from the start.
        if (!own_->usable()) handToLibpng();
    }

    // From here on libpng reads the file, from its start: it passes over the
    // rows already handed out and decides on the rest, so every message and
    // every row named is libpng's.
    void handToLibpng()
    {
        own_.reset();
        ++libpngReads;
        ctx_ = std::make_unique<PngContext>(source_);
        if (!createRead(*ctx_) || !readInfo(*ctx_)) failFromLibrary(0);
        for (std::uint64_t i = 1; i < storedIndex_; ++i) {
            if (!readRawRow(*ctx_, raw_.data(), false)) failFromLibrary(rowOfStored(i) + 1);
        }
    }

    // The picture row of the i-th stored row, counted from 1.
    int rowOfStored(std::uint64_t i) const
    {
        for (const PngPass& p : passes_) {
            if (i <= p.rows) return static_cast<int>(p.startRow + (i - 1) * p.rowStep);
            i -= p.rows;
        }
        return height();
    }

    // One converter for every stored row, whoever read it: samples as the
    // file stores them (packed below 8 bits, 16-bit big-endian) to colours.
    void chooseConvert(int colourType, int depth, bool keyed)
    {
        switch (colourType) {
            case PNG_COLOR_TYPE_PALETTE:
                convert_ = depth == 8   ? &PngDecoder::palette<8>
                           : depth == 4 ? &PngDecoder::palette<4>
                           : depth == 2 ? &PngDecoder::palette<2>
                                        : &PngDecoder::palette<1>;
                break;
            case PNG_COLOR_TYPE_GRAY:
                if (depth == 16)
                    convert_ = keyed ? &PngDecoder::grey<16, true> : &PngDecoder::grey<16, false>;
                else if (depth == 8)
                    convert_ = keyed ? &PngDecoder::grey<8, true> : &PngDecoder::grey<8, false>;
                else if (depth == 4)
                    convert_ = keyed ? &PngDecoder::grey<4, true> : &PngDecoder::grey<4, false>;
                else if (depth == 2)
                    convert_ = keyed ? &PngDecoder::grey<2, true> : &PngDecoder::grey<2, false>;
                else
                    convert_ = keyed ? &PngDecoder::grey<1, true> : &PngDecoder::grey<1, false>;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                convert_ = depth == 16 ? &PngDecoder::greyAlpha<16> : &PngDecoder::greyAlpha<8>;
                break;
            case PNG_COLOR_TYPE_RGB:
                if (depth == 16)
                    convert_ = keyed ? &PngDecoder::rgb<16, true> : &PngDecoder::rgb<16, false>;
                else
                    convert_ = keyed ? &PngDecoder::rgb<8, true> : &PngDecoder::rgb<8, false>;
                break;
            default:
                convert_ = depth == 16 ? &PngDecoder::rgba<16> : &PngDecoder::rgba<8>;
                break;
        }
    }

    // Sample i of a row of `Depth`-bit samples.
    template <int Depth>
    static std::uint32_t sampleAt(const std::uint8_t* raw, std::size_t i)
    {
        if constexpr (Depth == 16) {
            return be16(raw + 2 * i);
        } else if constexpr (Depth == 8) {
            return raw[i];
        } else {
            const std::size_t bit = i * Depth;
            return (raw[bit / 8] >> (8 - Depth - bit % 8)) & ((1u << Depth) - 1);
        }
    }

    // A sample as 8 bits: low depths scaled up (2-bit 2 is 170), 16-bit ones rounded.
    template <int Depth>
    static std::uint32_t to8(std::uint32_t v)
    {
        if constexpr (Depth == 16)
            return from16(v);
        else
            return v * (255 / ((1u << Depth) - 1));
    }

    template <int Depth>
    void palette(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i) out[i] = palette_[sampleAt<Depth>(raw, i)];
    }

    template <int Depth, bool Keyed>
    void grey(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = sampleAt<Depth>(raw, i);
            out[i] = Keyed && v == key_[0] ? kWhite : greyColor(static_cast<std::uint8_t>(to8<Depth>(v)));
        }
    }

    template <int Depth>
    void greyAlpha(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t g = to8<Depth>(sampleAt<Depth>(raw, 2 * i));
            out[i] = rgbaOverWhite(g, g, g, to8<Depth>(sampleAt<Depth>(raw, 2 * i + 1)));
        }
    }

    template <int Depth, bool Keyed>
    void rgb(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t r = sampleAt<Depth>(raw, 3 * i);
            const std::uint32_t g = sampleAt<Depth>(raw, 3 * i + 1);
            const std::uint32_t b = sampleAt<Depth>(raw, 3 * i + 2);
            if (Keyed && r == key_[1] && g == key_[2] && b == key_[3])
                out[i] = kWhite;
            else
                out[i] = to8<Depth>(r) | (to8<Depth>(g) << 8) | (to8<Depth>(b) << 16);
        }
    }

    template <int Depth>
    void rgba(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = rgbaOverWhite(
                to8<Depth>(sampleAt<Depth>(raw, 4 * i)), to8<Depth>(sampleAt<Depth>(raw, 4 * i + 1)),
                to8<Depth>(sampleAt<Depth>(raw, 4 * i + 2)), to8<Depth>(sampleAt<Depth>(raw, 4 * i + 3)));
    }

    void buildPalette()
    {
        png_colorp entries = nullptr;
        int count = 0;
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_get_PLTE(ctx_->png, ctx_->info, &entries, &count);
        png_get_tRNS(ctx_->png, ctx_->info, &alphas, &alphaCount, nullptr);
        if (entries == nullptr) count = 0;
        if (alphas == nullptr) alphaCount = 0;
        for (int i = 0; i < count; ++i) {
            const png_color& e = entries[i];
            palette_[static_cast<std::size_t>(i)] =
                rgbaOverWhite(e.red, e.green, e.blue, i < alphaCount ? alphas[i] : 255);
        }
        // Indexes beyond the palette show entry 0, as Qt shows them.
        std::fill(palette_.begin() + std::min(count, 256), palette_.end(), palette_[0]);
    }

    [[noreturn]] void failFromLibrary(int row)
    {
        PngContext& ctx = *ctx_;
        if (ctx.readError) std::rethrow_exception(ctx.readError);
        if (ctx.outOfMemory) throw std::bad_alloc();
        if (ctx.ended) {
            if (height() == 0) {
                const png_uint_32 w = ctx.png != nullptr ? png_get_image_width(ctx.png, ctx.info) : 0;
                const png_uint_32 h = ctx.png != nullptr ? png_get_image_height(ctx.png, ctx.info) : 0;
                if (w == 0 || h == 0) fail("the file ends inside its PNG header");
                setSize(static_cast<int>(w), static_cast<int>(h));
            }
            failEndsAtRow(std::max(row, 1));
        }
        fail(ctx.message[0] != '\0' ? ctx.message : "libpng could not start");
    }

    using Convert = void (PngDecoder::*)(const std::uint8_t*, std::size_t, TColor*) const;

    MemoryLease pictureLease_;  // first: released after everything it counts
    const ByteSource& source_;
    std::unique_ptr<PngContext> ctx_;    // fixed address: libpng keeps pointers into it
    std::unique_ptr<PngRowReader> own_;  // our own reading of the pixel data, reading from ctx_
    PngRowFormat format_;
    std::vector<PngPass> passes_;  // the non-empty ones, in the order the file stores them
    std::uint64_t storedRows_ = 0;
    // The position: stored rows handed out, the pass and picture row of the last.
    std::uint64_t storedIndex_ = 0;
    std::size_t storedPass_ = 0;
    std::uint32_t rowInPass_ = 0;
    int storedRow_ = 0;
    Convert convert_ = nullptr;
    std::array<std::uint32_t, 4> key_{};  // the tRNS key: grey, red, green, blue
    std::array<TColor, 256> palette_{};
    std::vector<std::uint8_t> raw_;  // one stored row as libpng hands it out
    Picture picture_;                // interlaced files only: the whole picture
    std::vector<TColor> grid_;       // or only the fitted path's grid of it, row by row
    bool loaded_ = false;
};

}  // namespace

std::unique_ptr<RowDecoder> openPngDecoder(const ByteSource& source, const std::string& name)
{
    return std::make_unique<PngDecoder>(source, name);
}

PngPath& pngPath()
{
    static PngPath path = PngPath::Own;
    return path;
}

PngReads pngReads()
{
    return {ownReads.load(), libpngReads.load()};
}
