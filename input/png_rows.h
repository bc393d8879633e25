#pragma once
// The pixel data of a PNG file, read by our own code
// rather than libpng's, which spends most of its time in zlib: the IDAT
// chunks (each CRC checked), their zlib stream through input/inflate (the
// Adler-32 checked), and the row filters undone. After the last row, the rest
// of the stream and the chunks up to IEND are checked as libpng checks them
// (surplus zlib data passes, a file that ends after its pixel data is whole).
//
// Row layout: a filter byte (0 none, 1 Sub, 2 Up, 3 Average, 4 Paeth), then the
// row's samples, packed most significant bits first below 8 bits, 16-bit
// samples big-endian. Filters work on bytes, with the byte one pixel to the
// left (at least one byte back) and the byte above. Adam7 stores seven
// passes, each a smaller picture of every 8th, 4th or 2nd pixel in each
// direction, with its own rows and filters (nothing above a pass's first row);
// an empty pass stores nothing.
//
// Only the common way is taken: wherever a file departs from it (it ends
// early, a CRC, the checksum or the zlib data fail, a filter type is above 4,
// another chunk comes between the IDAT chunks, a chunk is longer than libpng
// takes, the zlib header declares a window smaller than the data and so
// limits the distances zlib allows), the reader says so and stops; the
// decoder then leaves the file to libpng, whose verdict and message hold.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "input/inflate.h"

class ByteReader;

struct PngRowFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    int channels = 1;  // samples a pixel as stored: 1 grey or palette, 2 grey + alpha, 3 RGB, 4 RGBA
    bool interlaced = false;
};

// Where the rows of one pass lie in the picture: its row y takes picture row
// startRow + y * rowStep, its pixel x picture column startColumn + x * columnStep.
struct PngPass {
    std::uint32_t startRow = 0;
    std::uint32_t rowStep = 1;
    std::uint32_t startColumn = 0;
    std::uint32_t columnStep = 1;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};

// The passes a file stores, in its order: the seven of Adam7 that hold
// pixels, or the whole picture as one.
std::vector<PngPass> pngPasses(const PngRowFormat& format);

// Who reads the pixel data of a PNG file: our own reader, which hands every
// departure to libpng (the default), or libpng alone. Tests switch it to
// hold the one against the other; both hand their rows to the same
// converters.
enum class PngPath { Own, Libpng };
PngPath& pngPath();

// How many files' pixel data each has read since the start: a file that our
// own reader hands to libpng counts for both. Tests read it to see which
// path a file took.
struct PngReads {
    std::uint64_t own = 0;
    std::uint64_t libpng = 0;
};
PngReads pngReads();

class PngRowReader {
public:
    // `reader` stands at the data of the first IDAT chunk, of `idatLength`
    // bytes, whose header libpng has read; it must outlive this reader.
    PngRowReader(ByteReader& reader, std::uint32_t idatLength, const PngRowFormat& format);

    // Whether the data start the common way (a zlib header zlib takes
    // without a second look); if not, nothing should be read.
    bool usable() const { return usable_; }

    // The next row as stored (of the picture, or of a pass), unfiltered;
    // row() tells where it lies. Null where the file departs from the common
    // way; then nothing more is read. After the last row the rest of the file
    // has been checked.
    const std::uint8_t* next();
    // The pass of the row next() gave, and its picture row.
    const PngPass& pass() const { return passes_[pass_]; }
    // Rows the file stores, over every pass.
    std::uint64_t rowCount() const;
    std::uint32_t row() const { return pass().startRow + (rowInPass_ - 1) * pass().rowStep; }

private:
    std::size_t strideOf(const PngPass& p) const;
    bool fillBatch();
    bool inflateStep(std::uint8_t* out, std::size_t room, std::size_t& written);
    bool inflateInto(std::uint8_t* out, std::size_t count);
    bool nextInput();
    bool readChunkBytes(std::uint8_t* to, std::size_t count);
    bool finishIdat();
    bool nextIdatChunk();
    bool finishStreamAndFile();
    std::uint8_t* slot(std::size_t i) { return rows_.data() + i * stride_; }

    ByteReader& reader_;
    PngRowFormat format_;
    std::vector<PngPass> passes_;  // the non-empty ones; one without interlacing
    std::size_t pass_ = 0;         // of the batch
    std::uint32_t rowInPass_ = 0;  // rows of the pass handed out
    std::uint32_t passInflated_ = 0;
    std::size_t rowBytes_ = 0;    // of the batch's pass
    std::size_t stride_ = 0;      // a filter byte and the row
    std::size_t pixelBytes_ = 1;  // the filters' distance to the left
    std::uint64_t idatLimit_ = 0;
    bool usable_ = false;

    std::unique_ptr<Inflater> inflater_;
    std::vector<std::uint8_t> in_;  // compressed bytes from the chunks
    std::uint32_t idatLeft_ = 0;    // data bytes of the current IDAT chunk not yet read
    std::uint32_t crc_ = 0;         // of the current chunk so far
    bool streamEnded_ = false;

    // Slot 0 holds the row above the batch (zeros above the first row), slots
    // 1 to batch_ the batch's rows, each with its filter byte.
    std::vector<std::uint8_t> rows_;
    std::size_t batchFilled_ = 0;
    std::size_t batchNext_ = 0;
    bool failed_ = false;
};
