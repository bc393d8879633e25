// TIFF over libtiff, first directory (page) only.
//
// Layout: an 8-byte header ("II" little-endian or "MM" big-endian, 42, the
// offset of the first directory; BigTIFF: 43 and 64-bit offsets), then
// directories of tags anywhere in the file, often after the pixels. The
// pixels lie in strips (RowsPerStrip rows each, StripOffsets and
// StripByteCounts) or in tiles (TileWidth x TileLength, edge tiles padded to
// full size), one set a sample when PlanarConfiguration is 2. Samples of 1, 2
// and 4 bits are packed from the high bit (FillOrder 2 reverses each byte),
// rows padded to a byte; 16-bit samples follow the header's byte order.
//
// libtiff's TIFFRGBAImage turns every layout it knows (grey, palette, RGB,
// CMYK, YCbCr, CIE L*a*b*, LogLuv; any compression) into 8-bit ABGR. We ask
// it for one strip or one row of tiles at a time, never the whole picture.
// Traps handled here:
// - orientation: TIFFRGBAImage flips rows and columns by the Orientation
//   tag; telling it the picture and the request are both top-left keeps the
//   stored order;
// - PhotometricInterpretation is required: TIFFRGBAImage would guess it from
//   the sample count;
// - 16-bit grey: libtiff keeps only the high byte; we round (v / 257);
// - alpha: associated and unassociated alpha come out premultiplied, so only
//   white's share 255 - a is added; an "unspecified" extra sample (alpha, as
//   Qt takes it) and unassociated grey alpha come out unpremultiplied;
// - uncompressed pixels are read row by row straight from the file, so rows
//   nobody needs are never read; every strip or tile is still checked to lie
//   within the file before any of its rows counts as read or passed over;
// - a strip or tile that reaches past the end of the file ends the picture at
//   its first row, on the reading and on the skipping path alike.

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/memory_budget.h"
#include "input/row_decoder.h"

namespace {

// A failed allocation is a shortage of this machine, not a fault of the file.
// The other decoders know it by a code (libjpeg JERR_OUT_OF_MEMORY, giflib
// D_GIF_ERR_NOT_ENOUGH_MEM, libwebp VP8_STATUS_OUT_OF_MEMORY, libpng by the
// allocation that failed in our allocator); libtiff says it only in words,
// through its error handler ("Failed to allocate memory for ...", "Cannot
// allocate ...", "No space for ..."), and its JPEG codec hands on libjpeg's
// "Insufficient memory" without the code. The words are the one signal here.
bool namesMemoryShortage(std::string reason)
{
    std::transform(reason.begin(), reason.end(), reason.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* words : {"out of memory", "insufficient memory", "not enough memory", "to allocate",
                              "cannot allocate", "no space for"}) {
        if (reason.find(words) != std::string::npos) return true;
    }
    return false;
}

// The largest single buffer a decode may make: a decoded strip of the largest
// picture we accept (16-bit RGBA). libtiff is held to it too.
std::uint64_t bufferLimit()
{
    return 2 * decodeLimits().maxMemory;
}

// What libtiff's callbacks see: the source, the read position and the first
// error reported since we last cleared it. Nothing here may throw into
// libtiff's frames: a failing read is parked in `ioError` and rethrown after
// the library call returns.
struct TiffIo {
    const ByteSource* source = nullptr;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    std::exception_ptr ioError;
    char error[1024] = "";
};

tmsize_t readProc(thandle_t handle, void* to, tmsize_t size) noexcept
{
    auto* io = static_cast<TiffIo*>(handle);
    if (size < 0) return -1;
    try {
        const std::size_t n =
            io->source->readAt(io->pos, static_cast<std::uint8_t*>(to), static_cast<std::size_t>(size));
        io->pos += n;
        return static_cast<tmsize_t>(n);
    } catch (...) {
        if (!io->ioError) io->ioError = std::current_exception();
        return -1;
    }
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) noexcept
{
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) noexcept
{
    auto* io = static_cast<TiffIo*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = io->pos;
    if (whence == SEEK_END) base = io->size;
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    io->pos = base + offset;
    return io->pos;
}

int closeProc(thandle_t) noexcept
{
    return 0;
}
toff_t sizeProc(thandle_t handle) noexcept
{
    return static_cast<TiffIo*>(handle)->size;
}
int mapProc(thandle_t, void**, toff_t*) noexcept
{
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) noexcept {}

void keepFirst(TiffIo* io, const char* module, const char* text)
{
    if (io->error[0] != '\0') return;
    // Messages that start with the file's name start with ": " (we give libtiff none).
    if (std::strncmp(text, ": ", 2) == 0) text += 2;
    if (module != nullptr && module[0] != '\0')
        std::snprintf(io->error, sizeof io->error, "%s: %s", module, text);
    else
        std::snprintf(io->error, sizeof io->error, "%s", text);
}

int errorHandler(TIFF*, void* user, const char* module, const char* format, va_list args) noexcept
{
    char text[768];
    std::vsnprintf(text, sizeof text, format, args);
    keepFirst(static_cast<TiffIo*>(user), module, text);
    return 1;
}

// libjpeg reports damaged JPEG data only as warnings and fills the rest of the
// strip with grey; those count as errors. Extraneous bytes before a marker
// lose no pixels and stay a warning.
int warningHandler(TIFF*, void* user, const char* module, const char* format, va_list args) noexcept
{
    if (module == nullptr || std::strcmp(module, "JPEGLib") != 0) return 1;
    char text[768];
    std::vsnprintf(text, sizeof text, format, args);
    const bool damaged =
        (std::strncmp(text, "Corrupt JPEG data", 17) == 0 && !std::strstr(text, "extraneous")) ||
        std::strncmp(text, "Premature end", 13) == 0 ||
        std::strncmp(text, "Inconsistent progression", 24) == 0;
    if (damaged) keepFirst(static_cast<TiffIo*>(user), module, text);
    return 1;
}

// libtiff falls back on its process-wide handlers where it has no handle yet
// (they print to standard error by default); they are switched off once.
void silenceGlobalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandlerExt(nullptr);
        TIFFSetWarningHandlerExt(nullptr);
    });
}

// 16-bit grey as TIFFRGBAImage's put routines take it, but rounded (libtiff's
// own drops the low byte). Alpha, when present, is passed on as stored.
void putGrey16(TIFFRGBAImage* img, std::uint32_t* to, std::uint32_t, std::uint32_t, std::uint32_t width,
               std::uint32_t height, std::int32_t fromSkew, std::int32_t toSkew, unsigned char* from)
{
    const int samples = img->samplesperpixel;
    const bool white = img->photometric == PHOTOMETRIC_MINISWHITE;
    const bool alpha = img->alpha != 0 && samples >= 2;
    for (; height > 0; --height) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint16_t v;
            std::uint16_t a = 0xFFFF;
            std::memcpy(&v, from, 2);
            if (alpha) std::memcpy(&a, from + 2, 2);
            std::uint32_t g = from16(v);
            if (white) g = 255 - g;
            *to++ = g | (g << 8) | (g << 16) | (from16(a) << 24);
            from += 2 * samples;
        }
        to += toSkew;
        from += static_cast<std::ptrdiff_t>(fromSkew) * 2 * samples;
    }
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// TIFFRGBAImage's tables, released however the decoder ends (a constructor
// that throws runs no destructor of its own).
struct RgbaImage {
    RgbaImage() = default;
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;
    ~RgbaImage()
    {
        if (begun) TIFFRGBAImageEnd(&image);
    }
    TIFFRGBAImage image{};
    bool begun = false;
};

class TiffDecoder final : public RowDecoder {
public:
    TiffDecoder(const ByteSource& source, const std::string& name);

private:
    void fetchRow(TColor* out) override;
    void passRows(int count) override;
    // The steps of opening, in order.
    void open(const ByteSource& source);
    void readSize();
    void beginRgba();
    void readBandShape();
    void chooseReading();
    void makeRowBuffers();
    void sizeLibraryBuffer();
    void chooseConversion();
    void touchBands(int lastRow);
    void checkBand(int band);
    void decodeBand(int band);
    void readDirectRow(int row);
    void afterLibraryCall();
    void checkBuffer(std::uint64_t bytes, const char* what);
    [[noreturn]] void failLibrary(const char* fallback);
    // libtiff's words, or a shortage of memory where they name one.
    [[noreturn]] void failLibraryText(const std::string& message);

    TiffIo io_;  // outlives tif_, which reads through it until closed
    std::unique_ptr<TIFF, TiffCloser> tif_;
    RgbaImage rgba_;  // released before tif_
    bool tiled_ = false;
    bool direct_ = false;           // uncompressed: rows read straight from the file
    bool premultiplied_ = true;     // TIFFRGBAImage's colour already carries alpha
    bool reverseBits_ = false;      // FillOrder 2
    bool swap16_ = false;           // 16-bit samples in the other byte order
    std::uint32_t bandHeight_ = 0;  // rows per strip, or the tile height
    std::uint32_t tileWidth_ = 0;
    int colourPlanes_ = 1;             // planes the colour comes from (separate planes)
    int planes_ = 1;                   // planes read, alpha included (at most 4)
    std::uint64_t planeRowBytes_ = 0;  // one row of one plane (of one tile)
    int touched_ = 0;                  // bands checked (and decoded) so far
    int bandFirst_ = 0;                // first row held in band_
    // Sized from the tags, so each is checked against bufferLimit() and
    // leased before it is made; never zero-filled, as every use overwrites it.
    MemoryLease bufferLease_;                // before the buffers: released after them
    std::unique_ptr<std::uint32_t[]> band_;  // compressed: the decoded band; direct: one row
    std::unique_ptr<std::uint8_t[]> raw_;    // direct: one row of each plane read
    std::uint64_t libraryBuffer_ = 0;        // compressed: what TIFFRGBAImageGet allocates a band
};

TiffDecoder::TiffDecoder(const ByteSource& source, const std::string& name) : RowDecoder(name)
{
    open(source);
    readSize();
    beginRgba();
    readBandShape();
    chooseReading();
    if (direct_)
        makeRowBuffers();
    else
        sizeLibraryBuffer();
}

void TiffDecoder::open(const ByteSource& source)
{
    silenceGlobalHandlers();
    io_.source = &source;
    io_.size = source.size();

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &io_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, &io_);
    // A decoded strip of the largest picture we accept (16-bit RGBA) fits; a
    // header that claims more is refused by libtiff before it allocates.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(bufferLimit()));
    // "m": no memory mapping; the source is read through the procs above.
    tif_.reset(TIFFClientOpenExt("", "rm", &io_, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                 unmapProc, options));
    TIFFOpenOptionsFree(options);
    afterLibraryCall();
    if (tif_ == nullptr) failLibrary("not a TIFF file");
}

void TiffDecoder::readSize()
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &height);
    checkPictureSize(width, height, name());
    setSize(static_cast<int>(width), static_cast<int>(height));
    // Without it TIFFRGBAImage guesses from the sample count, and a damaged
    // RGB tag then gives grey; Qt refuses such a file too.
    std::uint16_t photometric = 0;
    if (TIFFGetField(tif_.get(), TIFFTAG_PHOTOMETRIC, &photometric) == 0)
        fail("the file does not say how its samples make colours (no PhotometricInterpretation tag)");
}

void TiffDecoder::beginRgba()
{
    char reason[1024] = "";
    rgba_.begun = TIFFRGBAImageBegin(&rgba_.image, tif_.get(), 1, reason) != 0;
    afterLibraryCall();
    if (!rgba_.begun) failLibraryText(reason[0] != '\0' ? reason : "unsupported TIFF layout");
    io_.error[0] = '\0';  // complaints of an open that succeeded do not count
    rgba_.image.orientation = ORIENTATION_TOPLEFT;
    rgba_.image.req_orientation = ORIENTATION_TOPLEFT;
    chooseConversion();
}

// Strips of RowsPerStrip rows, or tiles: a band is the rows they cover.
void TiffDecoder::readBandShape()
{
    tiled_ = TIFFIsTiled(tif_.get()) != 0;
    if (tiled_) {
        std::uint32_t tileHeight = 0;
        TIFFGetField(tif_.get(), TIFFTAG_TILEWIDTH, &tileWidth_);
        TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &tileHeight);
        if (tileWidth_ == 0 || tileHeight == 0) fail("tile width or height is zero");
        bandHeight_ = tileHeight;
    } else {
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ROWSPERSTRIP, &bandHeight_);
        if (bandHeight_ == 0) fail("rows per strip is zero");
    }
    bandHeight_ = std::min(bandHeight_, static_cast<std::uint32_t>(height()));
}

void TiffDecoder::chooseReading()
{
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_FILLORDER, &fillOrder);
    // Subsampled YCbCr comes in blocks of several rows: decoded by strip.
    direct_ = compression == COMPRESSION_NONE && rgba_.image.photometric != PHOTOMETRIC_YCBCR;
    reverseBits_ = fillOrder == FILLORDER_LSB2MSB;
    swap16_ = TIFFIsByteSwapped(tif_.get()) && rgba_.image.bitspersample == 16;
    const bool grey = rgba_.image.photometric == PHOTOMETRIC_MINISBLACK ||
                      rgba_.image.photometric == PHOTOMETRIC_MINISWHITE ||
                      rgba_.image.photometric == PHOTOMETRIC_PALETTE;
    colourPlanes_ = rgba_.image.isContig ? 1 : grey ? 1 : 3;
    planes_ = rgba_.image.isContig ? 1 : colourPlanes_ + (rgba_.image.alpha != 0 ? 1 : 0);
}

void TiffDecoder::makeRowBuffers()
{
    planeRowBytes_ = tiled_ ? TIFFTileRowSize64(tif_.get()) : TIFFScanlineSize64(tif_.get());
    afterLibraryCall();
    if (planeRowBytes_ == 0) failLibrary("cannot size a row");
    // The first band must lie in the file before its row buffer is made:
    // a strip or tile far wider than the picture shows here.
    checkBand(0);
    touched_ = 1;
    const std::uint64_t rawBytes = planeRowBytes_ * static_cast<std::uint64_t>(planes_);
    checkBuffer(rawBytes, tiled_ ? "a row of a tile" : "a row");
    const auto width = static_cast<std::size_t>(this->width());
    bufferLease_ = MemoryLease(static_cast<std::size_t>(rawBytes) + width * sizeof(std::uint32_t));
    raw_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(rawBytes));
    band_ = std::make_unique_for_overwrite<std::uint32_t[]>(width);
}

// TIFFRGBAImageGet reads a whole strip or tile (one for each plane when
// separate) into a buffer of its own.
void TiffDecoder::sizeLibraryBuffer()
{
    libraryBuffer_ = tiled_ ? TIFFTileSize64(tif_.get()) : TIFFStripSize64(tif_.get());
    afterLibraryCall();
    if (!rgba_.image.isContig) libraryBuffer_ *= rgba_.image.alpha != 0 ? 4 : 3;
    checkBuffer(libraryBuffer_, tiled_ ? "a tile" : "a strip");
}

void TiffDecoder::checkBuffer(std::uint64_t bytes, const char* what)
{
    if (bytes > bufferLimit())
        fail(std::string(what) + " takes " + std::to_string(bytes) +
             " bytes, more than the decoding limit of " + std::to_string(bufferLimit() >> 20) + " MiB");
}

void TiffDecoder::chooseConversion()
{
    const bool grey = rgba_.image.photometric == PHOTOMETRIC_MINISBLACK ||
                      rgba_.image.photometric == PHOTOMETRIC_MINISWHITE;
    if (grey && rgba_.image.isContig && rgba_.image.bitspersample == 16) rgba_.image.put.contig = putGrey16;

    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    const bool unspecified = rgba_.image.alpha != 0 && extraCount >= 1 && extraKinds != nullptr &&
                             extraKinds[0] == EXTRASAMPLE_UNSPECIFIED;
    // TIFFRGBAImage premultiplies unassociated alpha, except for contiguous
    // grey, whose put routines hand the grey value on as it is.
    premultiplied_ =
        !unspecified && !(grey && rgba_.image.isContig && rgba_.image.alpha == EXTRASAMPLE_UNASSALPHA);
}

void TiffDecoder::fetchRow(TColor* out)
{
    const int row = nextRow();
    touchBands(row);
    const std::uint32_t* from = band_.get();
    if (direct_) {
        readDirectRow(row);
    } else {
        from += static_cast<std::size_t>(row - bandFirst_) * static_cast<std::size_t>(width());
    }
    for (int x = 0; x < width(); ++x) {
        const std::uint32_t v = from[x];
        const std::uint32_t a = v >> 24;
        if (a == 255) {
            out[x] = v & 0xFFFFFFu;
        } else if (premultiplied_) {
            const auto lift = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, c + 255 - a); };
            out[x] = lift(v & 0xFF) | (lift((v >> 8) & 0xFF) << 8) | (lift((v >> 16) & 0xFF) << 16);
        } else {
            out[x] = rgbaOverWhite(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, a);
        }
    }
}

void TiffDecoder::passRows(int count)
{
    touchBands(nextRow() + count - 1);
}

// Bands are met top to bottom; each is checked once, and decoded once when
// compressed (its data must be checked even when no row of it is wanted).
void TiffDecoder::touchBands(int lastRow)
{
    const int lastBand = lastRow / static_cast<int>(bandHeight_);
    while (touched_ <= lastBand) {
        checkBand(touched_);
        if (!direct_) decodeBand(touched_);
        ++touched_;
    }
}

// Every strip or tile of the band, in every plane read, lies within the file.
// Uncompressed ones must also hold all of their rows' bytes.
void TiffDecoder::checkBand(int band)
{
    const auto first = static_cast<std::uint32_t>(band) * bandHeight_;
    const std::uint32_t rows = std::min(bandHeight_, static_cast<std::uint32_t>(height()) - first);
    const std::uint64_t needed = !direct_ ? 0
                                 : tiled_ ? TIFFTileSize64(tif_.get())
                                          : TIFFVStripSize64(tif_.get(), rows);
    const std::uint32_t count = tiled_ ? TIFFNumberOfTiles(tif_.get()) : TIFFNumberOfStrips(tif_.get());
    const std::uint32_t step = tiled_ ? tileWidth_ : static_cast<std::uint32_t>(width());
    for (int plane = 0; plane < planes_; ++plane) {
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(width()); x += step) {
            const auto sample = static_cast<std::uint16_t>(plane);
            const std::uint32_t strile = tiled_ ? TIFFComputeTile(tif_.get(), x, first, 0, sample)
                                                : TIFFComputeStrip(tif_.get(), first, sample);
            if (strile >= count) fail("the directory lists too few strips or tiles");
            int error = 0;
            const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif_.get(), strile, &error);
            const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif_.get(), strile, &error);
            afterLibraryCall();
            if (error != 0) failLibrary("cannot read the strip or tile table");
            if (offset > io_.size || std::max(bytes, needed) > io_.size - offset)
                failEndsAtRow(static_cast<int>(first) + 1);
            if (bytes < needed) {
                fail(std::string(tiled_ ? "tile " : "strip ") + std::to_string(strile) + " holds " +
                     std::to_string(bytes) + " bytes where its rows need " + std::to_string(needed));
            }
        }
    }
}

void TiffDecoder::decodeBand(int band)
{
    const auto first = static_cast<std::uint32_t>(band) * bandHeight_;
    const std::uint32_t rows = std::min(bandHeight_, static_cast<std::uint32_t>(height()) - first);
    // Every band but the last has bandHeight_ rows: one lease covers them all.
    if (!band_) {
        const std::size_t pixels = static_cast<std::size_t>(width()) * bandHeight_;
        bufferLease_ = MemoryLease(pixels * sizeof(std::uint32_t) + static_cast<std::size_t>(libraryBuffer_));
        band_ = std::make_unique_for_overwrite<std::uint32_t[]>(pixels);
    }
    rgba_.image.row_offset = static_cast<int>(first);
    rgba_.image.col_offset = 0;
    const int ok = TIFFRGBAImageGet(&rgba_.image, band_.get(), static_cast<std::uint32_t>(width()), rows);
    afterLibraryCall();
    if (!ok) failLibrary("cannot decode the pixel data");
    bandFirst_ = static_cast<int>(first);
}

// One uncompressed row, straight from the file, through TIFFRGBAImage's own
// conversion of that layout.
void TiffDecoder::readDirectRow(int row)
{
    std::array<std::uint8_t*, 4> plane{};
    for (int p = 0; p < planes_; ++p)
        plane[static_cast<std::size_t>(p)] = raw_.get() + planeRowBytes_ * static_cast<std::size_t>(p);
    const std::uint32_t step = tiled_ ? tileWidth_ : static_cast<std::uint32_t>(width());
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(width()); x += step) {
        for (int p = 0; p < planes_; ++p) {
            const auto sample = static_cast<std::uint16_t>(p);
            const std::uint32_t strile =
                tiled_ ? TIFFComputeTile(tif_.get(), x, static_cast<std::uint32_t>(row), 0, sample)
                       : TIFFComputeStrip(tif_.get(), static_cast<std::uint32_t>(row), sample);
            const std::uint64_t at =
                TIFFGetStrileOffset(tif_.get(), strile) +
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(row) % bandHeight_) * planeRowBytes_;
            std::uint8_t* to = plane[static_cast<std::size_t>(p)];
            if (io_.source->readAt(at, to, static_cast<std::size_t>(planeRowBytes_)) != planeRowBytes_)
                failEndsAtRow(row / static_cast<int>(bandHeight_) * static_cast<int>(bandHeight_) + 1);
            if (reverseBits_) TIFFReverseBits(to, static_cast<tmsize_t>(planeRowBytes_));
            if (swap16_)
                TIFFSwabArrayOfShort(reinterpret_cast<std::uint16_t*>(to),
                                     static_cast<tmsize_t>(planeRowBytes_ / 2));
        }
        const std::uint32_t pixels = std::min(step, static_cast<std::uint32_t>(width()) - x);
        std::uint32_t* to = band_.get() + x;
        if (rgba_.image.isContig) {
            rgba_.image.put.contig(&rgba_.image, to, x, 0, pixels, 1, 0, 0, plane[0]);
        } else {
            std::uint8_t* red = plane[0];
            std::uint8_t* green = colourPlanes_ == 1 ? red : plane[1];
            std::uint8_t* blue = colourPlanes_ == 1 ? red : plane[2];
            rgba_.image.put.separate(
                &rgba_.image, to, x, 0, pixels, 1, 0, 0, red, green, blue,
                rgba_.image.alpha != 0 ? plane[static_cast<std::size_t>(colourPlanes_)] : nullptr);
        }
    }
}

void TiffDecoder::afterLibraryCall()
{
    if (io_.ioError) std::rethrow_exception(io_.ioError);
    if (io_.error[0] != '\0' && rgba_.begun) failLibrary("");
}

void TiffDecoder::failLibrary(const char* fallback)
{
    // libtiff reports a table of no entries as a failed allocation of 0
    // elements: a fault of the file, not a shortage of memory.
    if (std::strstr(io_.error, "(0 elements") != nullptr) {
        if (std::strstr(io_.error, "TIFF directory") != nullptr) fail("the first directory has no entries");
        fail("a table the picture needs has no entries");
    }
    failLibraryText(io_.error[0] != '\0' ? io_.error : fallback);
}

void TiffDecoder::failLibraryText(const std::string& message)
{
    if (namesMemoryShortage(message)) throw std::bad_alloc();
    fail(message);
}

}  // namespace

std::unique_ptr<RowDecoder> openTiffDecoder(const ByteSource& source, const std::string& name)
{
    return std::make_unique<TiffDecoder>(source, name);
}
