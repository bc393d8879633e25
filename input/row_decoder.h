#pragma once
// The one interface every picture format is read through: a decoder hands
// out rows top to bottom, each as opaque TColor values, and can be told to
// pass over rows nobody needs. DecodePictureFile collects every row into a
// Picture; the fitted path pulls only the rows the nearest-neighbour draw
// takes, so its memory stays near one row (or one strip) of the picture.
//
// Rules every decoder keeps:
// - the size is checked by checkPictureSize before anything is allocated;
// - data that ends before the last row, a failed checksum and any error the
//   library reports throw EDecodeError, never a partial picture;
// - no library writes to standard error: each decoder installs its
//   library's error and warning callbacks;
// - transparency is laid over white, 16-bit samples become round(v / 257),
//   orientation tags are left alone, only the first frame or page is read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/color.h"
#include "common/picture.h"
#include "input/decode_limits.h"

class ByteSource;

class RowDecoder {
public:
    RowDecoder(const RowDecoder&) = delete;
    RowDecoder& operator=(const RowDecoder&) = delete;
    virtual ~RowDecoder() = default;

    int width() const { return width_; }
    int height() const { return height_; }

    // Writes the next row (top to bottom) as width() opaque colours into `out`.
    // Throws EDecodeError naming the file and the reason ("no more rows" once
    // every row has been handed out or passed over).
    void readRow(TColor* out);

    // Passes over the next `count` rows (at most those left). Every row of the
    // picture is still checked where the format needs it: a file cut short is
    // an error on either path.
    void skipRows(int count);
    // A decoder that must hold the whole picture anyway (an interlaced PNG)
    // hands it over, before any row is read, instead of a second copy made row
    // by row: true when `into` now holds every row. Errors as for readRow.
    bool takeWholePicture(Picture& into);
    // The fitted path says, before the first row, which rows it will read
    // (`rows`, ascending) and which columns of them it takes (`columns`,
    // ascending): a decoder that must hold pixels across rows (an interlaced
    // file) then keeps only those, not the whole picture. After it, only those
    // rows are read (the others passed over), and of each only those columns
    // carry its pixels. Every row is still checked as before.
    void sampleGrid(std::vector<int> rows, std::vector<int> columns);

protected:
    explicit RowDecoder(std::string name) : name_(std::move(name)) {}

    // The row the cursor stands on: the next one handed out, counted from the top.
    int nextRow() const { return next_; }
    // Writes row nextRow() into `out`; the cursor moves on after it returns.
    virtual void fetchRow(TColor* out) = 0;
    // Passes over `count` rows (1 or more, none past the last) from nextRow(),
    // as cheaply as the format allows (JPEG without the inverse DCT,
    // uncompressed TIFF strips and BMP rows without reading them); the cursor
    // moves on after it returns.
    virtual void passRows(int count) = 0;
    // Every row into `into` at once where the format holds them anyway.
    virtual bool fetchWholePicture(Picture& into);

    // The grid of sampleGrid, empty without one; gridSlot(y) is row y's place
    // among its rows, or -1 for a row outside the grid.
    const std::vector<int>& gridRows() const { return gridRows_; }
    const std::vector<int>& gridColumns() const { return gridColumns_; }
    bool hasGrid() const { return !gridColumns_.empty(); }
    int gridSlot(int y) const;

    // Records the size after checkPictureSize.
    void setSize(int width, int height);
    // Throws EDecodeError for this decoder's file, or std::bad_alloc where the
    // reason is a library's report of a failed allocation.
    [[noreturn]] void fail(const std::string& reason) const;
    // "the file ends at row R of H", R counted from 1 in the file's own row order.
    [[noreturn]] void failEndsAtRow(int row) const;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::vector<int> gridRows_;
    std::vector<int> gridColumns_;
    int width_ = 0;
    int height_ = 0;
    int next_ = 0;
};

// What is wrong with a picture of the declared size, or nothing: it has no
// pixels, or more than decodeLimits().maxPixels.
std::optional<std::string> pictureSizeProblem(std::int64_t width, std::int64_t height);
// Throws EDecodeError for `name` where pictureSizeProblem finds one.
void checkPictureSize(std::int64_t width, std::int64_t height, const std::string& name);

// Channel c of a pixel with alpha a, laid over white: round(c a / 255) + 255 - a.
// c a / 255 is never exactly halfway (255 is odd), so adding 127 rounds exactly.
constexpr std::uint32_t overWhite(std::uint32_t c, std::uint32_t a)
{
    return (c * a + 127) / 255 + 255 - a;
}

constexpr TColor rgbaOverWhite(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    if (a == 255) return r | (g << 8) | (b << 16);
    return overWhite(r, a) | (overWhite(g, a) << 8) | (overWhite(b, a) << 16);
}

// A 16-bit sample as 8 bits: round(v / 257), never halfway (257 is odd).
constexpr std::uint32_t from16(std::uint32_t v)
{
    return (v + 128) / 257;
}

// The format-specific decoders, chosen by signature in decode.cpp. Each takes a
// source that outlives it and the name its errors show.
std::unique_ptr<RowDecoder> openJpegDecoder(const ByteSource& source, const std::string& name);
std::unique_ptr<RowDecoder> openPngDecoder(const ByteSource& source, const std::string& name);
std::unique_ptr<RowDecoder> openTiffDecoder(const ByteSource& source, const std::string& name);
std::unique_ptr<RowDecoder> openGifDecoder(const ByteSource& source, const std::string& name);
std::unique_ptr<RowDecoder> openWebpDecoder(const ByteSource& source, const std::string& name);
std::unique_ptr<RowDecoder> openBmpDecoder(const ByteSource& source, const std::string& name);
