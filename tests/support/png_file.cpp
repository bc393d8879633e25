/*
 * Turns test pictures into PNG bytes in memory and reads PNG bytes back as raw samples, both
 * through libpng. For writing, pngFile packs the pixels into rows, fills a Writing job and hands
 * it to write, whose callbacks append to the output vector. For reading, readPngSamples does the
 * same with a Reading job and read. libpng reports errors by longjmp, so each job lives in the
 * caller's frame, the guarded function returns false, and only the caller throws. pngCrc and
 * pngChunk build single chunks by hand without libpng.
 */
#include "support/png_file.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace testpics {

namespace {

// Everything the guarded call touches lives here, outside its frame, so that
// nothing is left indeterminate by the longjmp.
struct Writing {
    // Set by write before the libpng calls that follow it; errorFn jumps back to it.
    std::jmp_buf jump{};
    std::string* message = nullptr;
    Bytes* out = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGBA;
    bool interlaced = false;
    int level = 6;
    // Both palette pointers are followed only when colourType is PNG_COLOR_TYPE_PALETTE. They
    // point at vectors in pngFile's frame, which outlives the call.
    const std::vector<png_color>* palette = nullptr;
    const std::vector<png_byte>* paletteAlpha = nullptr;
    std::optional<png_color_16> key;
    png_bytepp rows = nullptr;
};

void errorFn(png_structp png, png_const_charp message)
{
    auto* job = static_cast<Writing*>(png_get_error_ptr(png));
    try {
        *job->message = message;
    } catch (...) {  // no message then, but no exception into libpng either
    }
    // libpng requires its error function not to return, so control leaves for the setjmp in write.
    std::longjmp(job->jump, 1);
}

// Drops warnings. With a null handler libpng would print them to stderr.
void warningFn(png_structp, png_const_charp) {}

void writeFn(png_structp png, png_bytep data, png_size_t length)
{
    auto* job = static_cast<Writing*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        job->out->insert(job->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        // Only noted here: png_error ends in a longjmp, which must not leave a catch block while
        // its exception is still alive.
        grown = false;
    }
    if (!grown) png_error(png, "out of memory");
}

// The output is already in memory, so there is nothing to flush. A null function would make libpng
// fall back to its stdio flush and treat the job as a FILE.
void flushFn(png_structp) {}

// Holds no C++ object with a destructor: libpng's errors longjmp here.
bool write(Writing& job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, errorFn, warningFn);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Returns 0 when first reached and nonzero when errorFn jumps back, so one branch cleans up
    // after an error in the calls below.
    if (setjmp(job.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job, writeFn, flushFn);
    png_set_user_limits(png, PNG_UINT_31_MAX,
                        PNG_UINT_31_MAX);  // a million columns is no limit for test files
    png_set_compression_level(png, job.level);
    png_set_IHDR(png, info, job.width, job.height, job.bitDepth, job.colourType,
                 job.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (job.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, job.palette->data(), static_cast<int>(job.palette->size()));
        if (!job.paletteAlpha->empty())
            png_set_tRNS(png, info, job.paletteAlpha->data(), static_cast<int>(job.paletteAlpha->size()),
                         nullptr);
    }
    // A colour key goes in the last argument, with no alpha array and a count of 0; palette files
    // do the reverse.
    if (job.key) png_set_tRNS(png, info, nullptr, 0, &*job.key);
    // Writes the chunks in front of the pixels, so the header, palette and transparency must all
    // be set by now.
    png_write_info(png, info);
    // For Adam7 libpng walks the whole row array once per pass, so every row must stay in memory
    // until this returns.
    png_write_image(png, job.rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

int colourTypeOf(PngColour colour)
{
    switch (colour) {
        case PngColour::Grey:
            return PNG_COLOR_TYPE_GRAY;
        case PngColour::GreyAlpha:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case PngColour::Rgb:
            return PNG_COLOR_TYPE_RGB;
        case PngColour::Rgba:
            return PNG_COLOR_TYPE_RGBA;
        case PngColour::Palette:
            return PNG_COLOR_TYPE_PALETTE;
    }
    return PNG_COLOR_TYPE_RGBA;
}

// Which of the four channels each sample of a pixel comes from.
std::vector<int> channelsOf(PngColour colour)
{
    switch (colour) {
        case PngColour::Grey:
            return {0};
        case PngColour::GreyAlpha:
            return {0, 3};
        case PngColour::Rgb:
            return {0, 1, 2};
        case PngColour::Rgba:
            return {0, 1, 2, 3};
        case PngColour::Palette:
            // Palette pixels store one index instead of channels; pngFile takes it from
            // paletteIndexes.
            return {};
    }
    return {};
}

// The palette index of every pixel, with the palette built or given.
std::vector<int> paletteIndexes(const TestImage& image, const PngLayout& layout,
                                std::vector<PngPaletteEntry>& palette)
{
    const auto entryAt = [&image](int x, int y) {
        return PngPaletteEntry{image.sample8(x, y, 0), image.sample8(x, y, 1), image.sample8(x, y, 2),
                               image.sample8(x, y, 3)};
    };
    const auto same = [](const PngPaletteEntry& a, const PngPaletteEntry& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    };
    palette = layout.palette;
    // Decided once, before the loop: a given palette is never extended, while a built one grows as
    // pixels are visited.
    const bool build = palette.empty();
    std::vector<int> indexes;
    indexes.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const PngPaletteEntry colour = entryAt(x, y);
            int best = -1;
            long bestDistance = std::numeric_limits<long>::max();
            // Stops at an exact match. On a tie the earlier entry wins, because only a smaller
            // distance replaces it. With black and white opaque entries, an opaque pixel of grey
            // 200 is 120000 from black and 9075 from white, so it gets index 1.
            for (std::size_t i = 0; i < palette.size() && bestDistance > 0; ++i) {
                const PngPaletteEntry& e = palette[i];
                const long dr = e.red - colour.red, dg = e.green - colour.green, db = e.blue - colour.blue,
                           da = e.alpha - colour.alpha;
                const long distance = dr * dr + dg * dg + db * db + da * da;
                if (distance < bestDistance) {
                    best = static_cast<int>(i);
                    bestDistance = distance;
                }
            }
            // best is below 0 only while the palette is still empty. When building, a nearest
            // entry is not enough: any colour without an exact match gets its own entry.
            if (build && (best < 0 || !same(palette[static_cast<std::size_t>(best)], colour))) {
                palette.push_back(colour);
                best = static_cast<int>(palette.size() - 1);
            }
            indexes.push_back(best);
        }
    }
    // Checked after all pixels, so the message gives the full count: six colours at 2 bits exceed
    // 4 entries and throw. The second test keeps PNG's limit of 256 at depths above 8.
    if (palette.size() > (std::size_t{1} << layout.bitDepth) || palette.size() > 256)
        throw std::runtime_error("pngFile: " + std::to_string(palette.size()) + " colours do not fit a " +
                                 std::to_string(layout.bitDepth) + "-bit palette");
    return indexes;
}

// Packs samples of `depth` bits into bytes, most significant bits first, 16-bit big-endian.
void putSample(Bytes& row, std::size_t index, int depth, unsigned value)
{
    if (depth == 16) {
        setBe16(row, index * 2, value);
    } else if (depth == 8) {
        row[index] = static_cast<std::uint8_t>(value);
    } else {
        // Example: at depth 2, index 5 starts at bit 10, which is byte 1 with shift 8 - 2 - 2 = 4,
        // so the value 3 adds 0x30.
        const std::size_t bit = index * static_cast<std::size_t>(depth);
        const int shift = 8 - depth - static_cast<int>(bit % 8);
        // ORs into the byte to keep its earlier samples, so the row must start zeroed and each
        // sample be put only once.
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (value << shift));
    }
}

}  // namespace

Bytes pngFile(const TestImage& image, const PngLayout& layout)
{
    const int depth = layout.bitDepth;
    const std::vector<int> channels = channelsOf(layout.colour);
    std::vector<PngPaletteEntry> entries;
    std::vector<int> indexes;
    if (layout.colour == PngColour::Palette) indexes = paletteIndexes(image, layout, entries);
    const std::size_t samplesPerPixel = layout.colour == PngColour::Palette ? 1 : channels.size();
    const std::size_t rowBits =
        static_cast<std::size_t>(image.width) * samplesPerPixel * static_cast<std::size_t>(depth);

    // Each row starts on a byte boundary and is zeroed: 5 pixels of 2 bits are 10 bits, rounded up
    // to 2 bytes. The outer vector has its final size from the start, so the row pointers taken
    // below stay valid.
    std::vector<Bytes> rows(static_cast<std::size_t>(image.height), Bytes((rowBits + 7) / 8));
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < image.height; ++y) {
        Bytes& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < image.width; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(x) * samplesPerPixel;
            if (layout.colour == PngColour::Palette) {
                putSample(row, pixel, depth,
                          static_cast<unsigned>(
                              indexes[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                      static_cast<std::size_t>(x)]));
                continue;
            }
            // Keeps the top bits of each sample: 0xABCD becomes 0xAB at depth 8 and 0xA at depth
            // 4.
            for (std::size_t s = 0; s < channels.size(); ++s)
                putSample(row, pixel + s, depth,
                          static_cast<unsigned>(image.sample(x, y, channels[s]) >> (16 - depth)));
        }
        rowPointers.push_back(row.data());
    }

    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    // entries is empty unless the layout is a palette one, and then both vectors stay empty too.
    for (const PngPaletteEntry& e : entries) {
        palette.push_back(png_color{e.red, e.green, e.blue});
        paletteAlpha.push_back(e.alpha);
    }
    // tRNS holds the entries up to the last one that is not opaque.
    while (!paletteAlpha.empty() && paletteAlpha.back() == 255) paletteAlpha.pop_back();

    std::string message;
    Bytes file;
    Writing job;
    job.message = &message;
    job.out = &file;
    job.width = static_cast<png_uint_32>(image.width);
    job.height = static_cast<png_uint_32>(image.height);
    job.bitDepth = depth;
    job.colourType = colourTypeOf(layout.colour);
    job.interlaced = layout.interlaced;
    job.level = layout.compressionLevel;
    job.palette = &palette;
    job.paletteAlpha = &paletteAlpha;
    if (layout.transparentKey) {
        const auto& k = *layout.transparentKey;
        // The first key value is stored as both red and grey, since libpng reads the grey field
        // for grey images and the other three for RGB.
        job.key = png_color_16{0, k[0], k[1], k[2], k[0]};
    }
    job.rows = rowPointers.data();
    if (!write(job)) throw std::runtime_error("pngFile: " + message);
    return file;
}

std::uint32_t pngCrc(const std::uint8_t* typeAndData, std::size_t size)
{
    // Starts from zlib's initial value 0. The size must fit in zlib's 32-bit uInt.
    return static_cast<std::uint32_t>(::crc32(0, typeAndData, static_cast<uInt>(size)));
}

Bytes pngChunk(const char* type, const Bytes& data)
{
    // Sized first, then filled: GCC 12 at -O3 takes the growth of an empty
    // vector for a write past its end (-Wstringop-overflow).
    Bytes chunk(4 + 4 + data.size() + 4);
    // The length field counts the data alone. A chunk without data is 12 bytes long with length 0.
    setBe32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // Must follow both copies, because the CRC is computed from the type and data already in the
    // chunk. With 13 bytes of data it lands at offset 21.
    setBe32(chunk, 8 + data.size(), pngCrc(chunk.data() + 4, data.size() + 4));
    return chunk;
}

namespace {

// Everything the guarded read touches, outside its frame (see Writing).
struct Reading {
    std::jmp_buf jump{};
    std::string message;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Offset of the next unread byte. It never passes size, which keeps the subtraction in readFn
    // from wrapping.
    std::size_t at = 0;
    PngSamples* out = nullptr;
    std::vector<png_byte> row;
};

void readErrorFn(png_structp png, png_const_charp message)
{
    auto* job = static_cast<Reading*>(png_get_error_ptr(png));
    job->message = message;
    std::longjmp(job->jump, 1);
}

void readFn(png_structp png, png_bytep into, png_size_t length)
{
    auto* job = static_cast<Reading*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when enough bytes are left.
    if (job->size - job->at < length) png_error(png, "the file ends early");
    std::memcpy(into, job->data + job->at, length);
    job->at += length;
}

// Holds no C++ object with a destructor: libpng's errors longjmp here.
bool read(Reading& job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, readErrorFn, warningFn);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(job.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job, readFn);
    png_read_info(png, info);
    PngSamples& out = *job.out;
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    // The row size comes from libpng once the header is read, and the one buffer is reused for
    // every row.
    job.row.resize(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < out.height; ++y) {
        png_read_row(png, job.row.data(), nullptr);
        std::vector<std::uint8_t>& samples = out.rows.emplace_back();
        for (png_uint_32 x = 0; x < out.width; ++x) {
            const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(out.bitDepth);
            // Undoes putSample's packing for depths up to 8: at depth 2, x = 3 starts at bit 6, so
            // the shift is 0 and the mask 3. At depth 8 the byte comes through whole.
            const unsigned shift = 8u - static_cast<unsigned>(out.bitDepth) - static_cast<unsigned>(bit % 8);
            samples.push_back(
                static_cast<std::uint8_t>((job.row[bit / 8] >> shift) & ((1u << out.bitDepth) - 1u)));
        }
    }
    // Reads on to the end chunk, so a file cut off after its last pixel row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

PngSamples readPngSamples(const std::uint8_t* data, std::size_t size)
{
    PngSamples samples;
    Reading job;
    job.data = data;
    job.size = size;
    job.out = &samples;
    // Rows read before an error stay in samples, but the throw discards them, so a caller gets
    // either the whole picture or none.
    if (!read(job)) throw std::runtime_error("libpng: " + job.message);
    return samples;
}

}  // namespace testpics
