// PNG: the header chunks by libpng; the pixel data of files without
// interlacing by our own code (the IDAT chunks, their CRCs, the zlib stream
// through input/inflate, the row filters), libpng for the rest.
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
//   not libpng's black: palettes are looked up here, from unpacked indexes.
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

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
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
    char message[256] = {};
};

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
    ctx.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, errorFn, warningFn);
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

// Palette images come as one byte per index; the others as 8 or 16-bit grey,
// grey + alpha, RGB or RGBA, with tRNS turned into alpha.
bool setTransforms(PngContext& ctx, bool palette)
{
    if (setjmp(ctx.jump)) return false;
    if (palette)
        png_set_packing(ctx.png);
    else
        png_set_expand(ctx.png);
    png_read_update_info(ctx.png, ctx.info);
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

class PngDecoder final : public RowDecoder {
public:
    // `ownRows`: the pixel data of a file without interlacing by our own code
    // (png_rows.h); libpng's rows otherwise.
    PngDecoder(const ByteSource& source, const std::string& name, bool ownRows = true)
        : RowDecoder(name), source_(source), ctx_(std::make_unique<PngContext>(source))
    {
        PngContext& ctx = *ctx_;
        if (!createRead(ctx)) failFromLibrary(0);
        if (!readInfo(ctx)) failFromLibrary(0);
        setSize(static_cast<int>(png_get_image_width(ctx.png, ctx.info)),
                static_cast<int>(png_get_image_height(ctx.png, ctx.info)));

        const bool palette = png_get_color_type(ctx.png, ctx.info) == PNG_COLOR_TYPE_PALETTE;
        interlaced_ = png_get_interlace_type(ctx.png, ctx.info) != PNG_INTERLACE_NONE;
        if (palette) buildPalette();
        if (ownRows && startOwnRows()) return;
        if (!setTransforms(ctx, palette)) failFromLibrary(0);

        const int channels = png_get_channels(ctx.png, ctx.info);
        const bool deep = png_get_bit_depth(ctx.png, ctx.info) == 16;
        if (palette)
            convert_ = &PngDecoder::convertIndexes;
        else if (channels == 1)
            convert_ = deep ? &PngDecoder::convertSamples<1, true> : &PngDecoder::convertSamples<1, false>;
        else if (channels == 2)
            convert_ = deep ? &PngDecoder::convertSamples<2, true> : &PngDecoder::convertSamples<2, false>;
        else if (channels == 3)
            convert_ = deep ? &PngDecoder::convertSamples<3, true> : &PngDecoder::convertSamples<3, false>;
        else
            convert_ = deep ? &PngDecoder::convertSamples<4, true> : &PngDecoder::convertSamples<4, false>;
        raw_.resize(png_get_rowbytes(ctx.png, ctx.info));
    }

private:
    void fetchRow(TColor* out) override
    {
        if (libpng_) {
            libpng_->readRow(out);
            return;
        }
        if (own_ && !interlaced_) {
            const std::uint8_t* raw = own_->next();
            if (raw == nullptr) {
                handToLibpng(0);
                libpng_->readRow(out);
                return;
            }
            (this->*ownConvert_)(raw, static_cast<std::size_t>(width()), out);
            return;
        }
        if (interlaced_) {
            if (!loadInterlaced()) {
                libpng_->readRow(out);
                return;
            }
            if (hasGrid()) {
                const int slot = gridSlot(nextRow());
                const std::size_t across = gridColumns().size();
                for (std::size_t j = 0; j < across; ++j)
                    out[gridColumns()[j]] =
                        slot < 0 ? kWhite : grid_[static_cast<std::size_t>(slot) * across + j];
            } else {
                std::copy_n(picture_.row(nextRow()), width(), out);
            }
        } else {
            inflateRow(nextRow());
            (this->*convert_)(raw_.data(), width(), out, 1);
        }
    }

    bool fetchWholePicture(Picture& into) override
    {
        if (!interlaced_) return false;
        if (!loadInterlaced()) return libpng_->takeWholePicture(into);
        into = std::move(picture_);
        return true;
    }

    void passRows(int count) override
    {
        if (libpng_) {
            libpng_->skipRows(count);
            return;
        }
        if (own_ && !interlaced_) {
            for (int done = 0; done < count; ++done) {
                if (own_->next() == nullptr) {
                    handToLibpng(done);
                    libpng_->skipRows(count - done);
                    return;
                }
            }
            return;
        }
        if (interlaced_) {
            if (!loadInterlaced()) libpng_->skipRows(count);
            return;
        }
        // Inflated all the same: the data and its checksum are checked on this path too.
        for (int y = nextRow(); y < nextRow() + count; ++y) inflateRow(y);
    }

    // `last`: the last row the file stores.
    void readRaw(int y, bool last)
    {
        if (!readRawRow(*ctx_, raw_.data(), last)) failFromLibrary(y + 1);
    }

    // Row y of a file without interlacing into raw_; after the last, the rest of the file.
    void inflateRow(int y)
    {
        const bool last = y + 1 == height();
        readRaw(y, last);
        if (last) readRest();
    }

    // What follows the last row: the end of the zlib stream and the CRCs of
    // the chunks after it. A file that simply ends there is complete.
    void readRest()
    {
        if (!readEnd(*ctx_) && !ctx_->ended) failFromLibrary(height());
    }

    // Every pass at once, into the picture (or the fitted path's grid of
    // it): no row is complete before the last pass. False where our own
    // reading handed the file to libpng (before the first row).
    bool loadInterlaced()
    {
        if (libpng_) return false;
        if (loaded_) return true;
        loaded_ = true;
        if (own_) {
            if (loadOwnInterlaced()) return true;
            grid_.clear();
            picture_ = Picture();
            pictureLease_.release();
            handToLibpng(0);
            return false;
        }
        if (hasGrid()) {
            loadInterlacedGrid();
            return true;
        }
        const auto w = static_cast<png_uint_32>(width());
        const auto h = static_cast<png_uint_32>(height());
        pictureLease_ = MemoryLease(static_cast<std::size_t>(w) * h * sizeof(TColor));
        picture_.resize(width(), height());
        int lastPass = 6;
        while (PNG_PASS_COLS(w, lastPass) == 0 || PNG_PASS_ROWS(h, lastPass) == 0) --lastPass;
        for (int pass = 0; pass <= lastPass; ++pass) {
            const png_uint_32 columns = PNG_PASS_COLS(w, pass);
            const png_uint_32 rows = PNG_PASS_ROWS(h, pass);
            if (columns == 0 || rows == 0) continue;  // libpng skips empty passes too
            for (png_uint_32 r = 0; r < rows; ++r) {
                const png_uint_32 y = PNG_PASS_START_ROW(pass) + r * PNG_PASS_ROW_OFFSET(pass);
                readRaw(static_cast<int>(y), pass == lastPass && r + 1 == rows);
                (this->*convert_)(raw_.data(), static_cast<int>(columns),
                                  picture_.row(static_cast<int>(y)) + PNG_PASS_START_COL(pass),
                                  PNG_PASS_COL_OFFSET(pass));
            }
        }
        readRest();
        return true;
    }

    // The passes by our own reading, into the picture or the grid; false
    // where the file departs from the common way.
    bool loadOwnInterlaced()
    {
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
        const PngPass* current = nullptr;
        for (std::uint64_t left = own_->rowCount(); left > 0; --left) {
            const std::uint8_t* raw = own_->next();
            if (raw == nullptr) return false;
            const PngPass& p = own_->pass();
            const auto y = static_cast<int>(own_->row());
            if (!grid) {
                (this->*ownConvert_)(raw, p.columns, passRow.data());
                TColor* to = picture_.row(y) + p.startColumn;
                for (std::size_t k = 0; k < p.columns; ++k) to[k * p.columnStep] = passRow[k];
                continue;
            }
            if (current != &p) {
                current = &p;
                inPass.clear();
                for (std::size_t j = 0; j < columns.size(); ++j) {
                    const auto x = static_cast<std::uint32_t>(columns[j]);
                    if (x >= p.startColumn && (x - p.startColumn) % p.columnStep == 0)
                        inPass.emplace_back(j, (x - p.startColumn) / p.columnStep);
                }
            }
            const int slot = gridSlot(y);
            if (slot < 0 || inPass.empty()) continue;
            (this->*ownConvert_)(raw, p.columns, passRow.data());
            TColor* to = grid_.data() + static_cast<std::size_t>(slot) * columns.size();
            for (const auto& [j, k] : inPass) to[j] = passRow[k];
        }
        own_.reset();
        return true;
    }

    // Our own reading of the pixel data, where the header allows it: libpng
    // has read the first IDAT chunk's header, whose data follow.
    bool startOwnRows()
    {
        PngContext& ctx = *ctx_;
        const int colourType = png_get_color_type(ctx.png, ctx.info);
        const int depth = png_get_bit_depth(ctx.png, ctx.info);
        const std::uint64_t at = ctx.reader.position();
        std::uint8_t header[8];
        if (at < 8 || source_.readAt(at - 8, header, 8) != 8 || std::memcmp(header + 4, "IDAT", 4) != 0)
            return false;

        png_color_16p key = nullptr;
        const bool keyed = colourType != PNG_COLOR_TYPE_PALETTE &&
                           png_get_tRNS(ctx.png, ctx.info, nullptr, nullptr, &key) != 0 && key != nullptr;
        // A key beyond the samples' range is libpng's to interpret.
        const std::uint32_t maxSample = (std::uint32_t{1} << depth) - 1;
        if (keyed) {
            if (colourType == PNG_COLOR_TYPE_GRAY
                    ? key->gray > maxSample
                    : key->red > maxSample || key->green > maxSample || key->blue > maxSample)
                return false;
            key_ = {key->gray, key->red, key->green, key->blue};
        }
        if (!chooseOwnConvert(colourType, depth, keyed)) return false;

        PngRowFormat format;
        format.width = png_get_image_width(ctx.png, ctx.info);
        format.height = png_get_image_height(ctx.png, ctx.info);
        format.bitDepth = depth;
        format.channels = png_get_channels(ctx.png, ctx.info);
        format.interlaced = interlaced_;
        own_ = std::make_unique<PngRowReader>(ctx.reader, be32(header), format);
        // Data that do not start the common way go to libpng from the start.
        if (!own_->usable()) handToLibpng(0);
        return true;
    }

    // From here on libpng reads the file, from its start: it passes over the
    // rows handed out (and `done` more of this call) and decides on the rest.
    void handToLibpng(int done)
    {
        own_.reset();
        libpng_ = std::make_unique<PngDecoder>(source_, name(), false);
        libpng_->sampleGrid(gridRows(), gridColumns());
        libpng_->skipRows(nextRow() + done);
    }

    bool chooseOwnConvert(int colourType, int depth, bool keyed)
    {
        switch (colourType) {
            case PNG_COLOR_TYPE_PALETTE:
                ownConvert_ = depth == 8   ? &PngDecoder::ownPalette<8>
                              : depth == 4 ? &PngDecoder::ownPalette<4>
                              : depth == 2 ? &PngDecoder::ownPalette<2>
                                           : &PngDecoder::ownPalette<1>;
                return true;
            case PNG_COLOR_TYPE_GRAY:
                if (depth == 16)
                    ownConvert_ = keyed ? &PngDecoder::ownGrey<16, true> : &PngDecoder::ownGrey<16, false>;
                else if (depth == 8)
                    ownConvert_ = keyed ? &PngDecoder::ownGrey<8, true> : &PngDecoder::ownGrey<8, false>;
                else if (depth == 4)
                    ownConvert_ = keyed ? &PngDecoder::ownGrey<4, true> : &PngDecoder::ownGrey<4, false>;
                else if (depth == 2)
                    ownConvert_ = keyed ? &PngDecoder::ownGrey<2, true> : &PngDecoder::ownGrey<2, false>;
                else
                    ownConvert_ = keyed ? &PngDecoder::ownGrey<1, true> : &PngDecoder::ownGrey<1, false>;
                return true;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                ownConvert_ = depth == 16 ? &PngDecoder::ownGreyAlpha<16> : &PngDecoder::ownGreyAlpha<8>;
                return true;
            case PNG_COLOR_TYPE_RGB:
                if (depth == 16)
                    ownConvert_ = keyed ? &PngDecoder::ownRgb<16, true> : &PngDecoder::ownRgb<16, false>;
                else
                    ownConvert_ = keyed ? &PngDecoder::ownRgb<8, true> : &PngDecoder::ownRgb<8, false>;
                return true;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                ownConvert_ = depth == 16 ? &PngDecoder::ownRgba<16> : &PngDecoder::ownRgba<8>;
                return true;
            default:
                return false;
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
    void ownPalette(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i) out[i] = palette_[sampleAt<Depth>(raw, i)];
    }

    template <int Depth, bool Keyed>
    void ownGrey(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = sampleAt<Depth>(raw, i);
            out[i] = Keyed && v == key_[0] ? kWhite : greyColor(static_cast<std::uint8_t>(to8<Depth>(v)));
        }
    }

    template <int Depth>
    void ownGreyAlpha(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t g = to8<Depth>(sampleAt<Depth>(raw, 2 * i));
            out[i] = rgbaOverWhite(g, g, g, to8<Depth>(sampleAt<Depth>(raw, 2 * i + 1)));
        }
    }

    template <int Depth, bool Keyed>
    void ownRgb(const std::uint8_t* raw, std::size_t n, TColor* out) const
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
    void ownRgba(const std::uint8_t* raw, std::size_t n, TColor* out) const
    {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = rgbaOverWhite(
                to8<Depth>(sampleAt<Depth>(raw, 4 * i)), to8<Depth>(sampleAt<Depth>(raw, 4 * i + 1)),
                to8<Depth>(sampleAt<Depth>(raw, 4 * i + 2)), to8<Depth>(sampleAt<Depth>(raw, 4 * i + 3)));
    }

    // The passes as loadInterlaced reads them, keeping only the pixels of
    // the grid: a few rows' worth whatever the picture's size.
    void loadInterlacedGrid()
    {
        const auto w = static_cast<png_uint_32>(width());
        const auto h = static_cast<png_uint_32>(height());
        const std::vector<int>& columns = gridColumns();
        grid_.assign(gridRows().size() * columns.size(), kWhite);
        const std::size_t pixelBytes = raw_.size() / w;
        // Of each pass: the grid's columns it holds (their place in the grid
        // and in the pass's row).
        struct Column {
            std::size_t slot;
            std::size_t inPass;
        };
        std::vector<Column> inPass;
        int lastPass = 6;
        while (PNG_PASS_COLS(w, lastPass) == 0 || PNG_PASS_ROWS(h, lastPass) == 0) --lastPass;
        for (int pass = 0; pass <= lastPass; ++pass) {
            const png_uint_32 passColumns = PNG_PASS_COLS(w, pass);
            const png_uint_32 rows = PNG_PASS_ROWS(h, pass);
            if (passColumns == 0 || rows == 0) continue;  // libpng skips empty passes too
            const auto start = static_cast<int>(PNG_PASS_START_COL(pass));
            const auto step = static_cast<int>(PNG_PASS_COL_OFFSET(pass));
            inPass.clear();
            for (std::size_t j = 0; j < columns.size(); ++j)
                if (columns[j] >= start && (columns[j] - start) % step == 0)
                    inPass.push_back({j, static_cast<std::size_t>((columns[j] - start) / step)});
            for (png_uint_32 r = 0; r < rows; ++r) {
                const auto y = static_cast<int>(PNG_PASS_START_ROW(pass) + r * PNG_PASS_ROW_OFFSET(pass));
                readRaw(y, pass == lastPass && r + 1 == rows);
                const int slot = gridSlot(y);
                if (slot < 0) continue;
                TColor* to = grid_.data() + static_cast<std::size_t>(slot) * columns.size();
                for (const Column& c : inPass)
                    (this->*convert_)(raw_.data() + c.inPass * pixelBytes, 1, to + c.slot, 1);
            }
        }
        readRest();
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

    void convertIndexes(const png_byte* in, int count, TColor* out, int step) const
    {
        for (int i = 0; i < count; ++i, out += step) *out = palette_[in[i]];
    }

    template <int Channels, bool Deep>
    void convertSamples(const png_byte* in, int count, TColor* out, int step) const
    {
        constexpr int kBytes = Deep ? 2 : 1;
        for (int i = 0; i < count; ++i, in += Channels * kBytes, out += step) {
            const auto s = [in](int c) -> std::uint32_t {
                if constexpr (Deep)
                    return from16((std::uint32_t{in[2 * c]} << 8) | in[2 * c + 1]);
                else
                    return in[c];
            };
            if constexpr (Channels == 1) {
                *out = greyColor(static_cast<std::uint8_t>(s(0)));
            } else if constexpr (Channels == 2) {
                const std::uint32_t g = s(0);
                *out = rgbaOverWhite(g, g, g, s(1));
            } else if constexpr (Channels == 3) {
                *out = s(0) | (s(1) << 8) | (s(2) << 16);
            } else {
                *out = rgbaOverWhite(s(0), s(1), s(2), s(3));
            }
        }
    }

    [[noreturn]] void failFromLibrary(int row)
    {
        PngContext& ctx = *ctx_;
        if (ctx.readError) std::rethrow_exception(ctx.readError);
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

    using Convert = void (PngDecoder::*)(const png_byte*, int, TColor*, int) const;

    MemoryLease pictureLease_;  // first: released after everything it counts
    const ByteSource& source_;
    std::unique_ptr<PngContext> ctx_;     // fixed address: libpng keeps pointers into it
    std::unique_ptr<PngRowReader> own_;   // our own reading of the pixel data, reading from ctx_
    std::unique_ptr<PngDecoder> libpng_;  // where our own reading handed the file to libpng
    using OwnConvert = void (PngDecoder::*)(const std::uint8_t*, std::size_t, TColor*) const;
    OwnConvert ownConvert_ = nullptr;
    std::array<std::uint32_t, 4> key_{};  // the tRNS key: grey, red, green, blue
    bool interlaced_ = false;
    Convert convert_ = nullptr;
    std::array<TColor, 256> palette_{};
    std::vector<png_byte> raw_;  // one row as libpng hands it out
    Picture picture_;            // interlaced files only: the whole picture
    std::vector<TColor> grid_;   // or only the fitted path's grid of it, row by row
    bool loaded_ = false;
};

}  // namespace

std::unique_ptr<RowDecoder> openPngDecoder(const ByteSource& source, const std::string& name)
{
    return std::make_unique<PngDecoder>(source, name);
}
