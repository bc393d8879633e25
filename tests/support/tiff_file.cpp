/*
 * Builds a TIFF file in memory from a test picture, with libtiff's own writer doing the encoding.
 * tiffFile sets the tags from the layout, then asks Packer for the bytes of each strip or tile;
 * Packer takes every sample from Samples, which converts the 16-bit RGBA picture to the file's
 * colour model and depth. libtiff reads and writes through callbacks on one MemoryFile, which also
 * keeps the first error message for the exception tiffFile throws. The bytes are complete only
 * once the TIFF handle is closed; directoryToFront can then rearrange them so that the directory
 * precedes the pixels.
 */
#include "support/tiff_file.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace testpics {

namespace {

// The growing buffer libtiff writes into; it also reads back (directory updates).
struct MemoryFile {
    Bytes data;
    // Where the next read or write starts. A seek may leave it past the end of data: a read there
    // returns 0 bytes, a write first fills the gap with zeros.
    std::uint64_t pos = 0;
    // The first error libtiff reported, or empty; onError fills it and tiffFile puts it in its
    // exception.
    char error[512] = "";
};

tmsize_t memRead(thandle_t handle, void* to, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->pos >= file->data.size()) return 0;
    // Near the end the read is cut to what is left: with 10 bytes held and pos at 8, a request for
    // 4 copies 2 and returns 2.
    const auto n = static_cast<tmsize_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->data.size() - file->pos));
    std::memcpy(to, file->data.data() + file->pos, static_cast<std::size_t>(n));
    file->pos += static_cast<std::uint64_t>(n);
    return n;
}

tmsize_t memWrite(thandle_t handle, void* from, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t end = file->pos + static_cast<std::uint64_t>(size);
    // The buffer grows but never shrinks here: when libtiff goes back to patch an offset in the
    // header, the bytes after it must stay. Resizing comes before the copy because it can move the
    // storage.
    if (end > file->data.size()) file->data.resize(end);
    std::memcpy(file->data.data() + file->pos, from, static_cast<std::size_t>(size));
    file->pos = end;
    return size;
}

toff_t memSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // For SEEK_SET the offset is already the position. The arithmetic is unsigned, so a negative
    // step arrives as a huge value and wraps round to the right place.
    if (whence == SEEK_CUR) offset += file->pos;
    if (whence == SEEK_END) offset += file->data.size();
    file->pos = offset;
    return offset;
}

// Nothing to release: the buffer belongs to tiffFile, which still reads it after the TIFF is
// closed.
int memClose(thandle_t)
{
    return 0;
}
toff_t memSize(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->data.size();
}
// Returning 0 tells libtiff that the file cannot be mapped, so it goes through memRead instead.
int memMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

// Stores "module: message", cut to fit the buffer. Later errors are dropped, since they tend to be
// mere consequences of the first.
int onError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* file = static_cast<MemoryFile*>(user);
    if (file->error[0] == '\0') {
        const int n = std::snprintf(file->error, sizeof file->error, "%s: ", module ? module : "libtiff");
        if (n > 0 && static_cast<std::size_t>(n) < sizeof file->error)
            std::vsnprintf(file->error + n, sizeof file->error - static_cast<std::size_t>(n), format, args);
    }
    // A non-zero result stops libtiff from passing the message on to its global handler, which
    // would print it.
    return 1;
}

// Drops warnings; as in onError, the 1 keeps them from the global handler.
int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Lets unique_ptr close the TIFF on every way out, including when a check throws. Closing can
// still call the callbacks, so the MemoryFile must outlive the handle.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// Samples per pixel without alpha. Grey and palette images fall to the default: a palette pixel is
// a single index.
int colourChannels(TiffPhotometric photometric)
{
    switch (photometric) {
        case TiffPhotometric::Rgb:
        case TiffPhotometric::YCbCr:
            return 3;
        case TiffPhotometric::Separated:
            return 4;
        default:
            return 1;
    }
}

// Turns the picture into the file's sample values, one pixel and sample at a time.
class Samples {
public:
    // Keeps references to both arguments, so they must outlive this object. The shifts here and in
    // scale need bitsPerSample in 1..16; max_ is the largest sample value, 15 for 4 bits.
    Samples(const TestImage& image, const TiffLayout& layout)
        : image_(image), layout_(layout), max_((1u << layout.bitsPerSample) - 1)
    {
        if (layout.photometric == TiffPhotometric::Palette) buildPalette();
    }

    // The file's samples per pixel: an RGB image with alpha has 4, CMYK with alpha 5. Alpha of
    // whatever kind comes last, and value() relies on that.
    int count() const
    {
        return colourChannels(layout_.photometric) + (layout_.alpha != TiffAlpha::None ? 1 : 0);
    }

    // Sample `s` of pixel (x, y) in bitsPerSample bits.
    std::uint32_t value(int x, int y, int s) const
    {
        const int colours = colourChannels(layout_.photometric);
        // Past the colour channels only alpha is left, which is scaled but never inverted or
        // premultiplied.
        if (s >= colours) return scale(image_.sample(x, y, 3));
        switch (layout_.photometric) {
            case TiffPhotometric::MinIsBlack:
                return scale(colour(x, y, 0));
            case TiffPhotometric::MinIsWhite:
                // Inverted after scaling, so that black gives exactly max_ and white exactly 0.
                return max_ - scale(colour(x, y, 0));
            case TiffPhotometric::Palette:
                return paletteIndex(x, y);
            case TiffPhotometric::Separated:
                return cmyk(x, y, s);
            case TiffPhotometric::YCbCr:
                // Only the non-JPEG codecs get converted samples here. For JPEG, tiffFile sets
                // JPEGCOLORMODE_RGB, and converting here too would do it twice.
                if (layout_.compression != TiffCompression::Jpeg) return ycbcr(x, y, s);
                return scale(colour(x, y, s));  // libjpeg converts RGB itself
            default:
                return scale(colour(x, y, s));
        }
    }

    const std::array<std::vector<std::uint16_t>, 3>& colormap() const { return colormap_; }

private:
    // Keeps the top bits without rounding: 0xABCD becomes 0xAB at 8 bits and 0xA at 4.
    std::uint32_t scale(std::uint32_t v16) const { return v16 >> (16 - layout_.bitsPerSample); }

    // Colour channel c, premultiplied for associated alpha.
    std::uint32_t colour(int x, int y, int c) const
    {
        const std::uint32_t v = image_.sample(x, y, c);
        if (layout_.alpha != TiffAlpha::Associated) return v;
        // Adding 32767 rounds to the nearest value. Even 65535 * 65535 + 32767 still fits in 32
        // bits, so no wider type is needed.
        return (v * image_.sample(x, y, 3) + 32767) / 65535;
    }

    // Black is what the brightest channel lacks, and the other inks are measured relative to that
    // channel. At 8 bits, (200, 100, 50) has top 200, which gives K = 55, C = 0, M = 127.5 rounded
    // to 128 and Y = 191.
    std::uint32_t cmyk(int x, int y, int s) const
    {
        const std::array<std::uint32_t, 3> rgb = {scale(colour(x, y, 0)), scale(colour(x, y, 1)),
                                                  scale(colour(x, y, 2))};
        const std::uint32_t top = std::max({rgb[0], rgb[1], rgb[2]});
        if (s == 3) return max_ - top;
        // Pure black is printed with K alone; this also avoids dividing by zero below.
        if (top == 0) return 0;
        return static_cast<std::uint32_t>(
            std::lround((top - rgb[static_cast<std::size_t>(s)]) * double(max_) / top));
    }

    // The full-range YCbCr of JPEG files, on 8-bit values: sample 0 is luma, 1 is Cb and 2 is Cr,
    // the last two centred on 128.
    std::uint32_t ycbcr(int x, int y, int s) const
    {
        const double r = image_.sample8(x, y, 0);
        const double g = image_.sample8(x, y, 1);
        const double b = image_.sample8(x, y, 2);
        const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
        const double v = s == 0 ? luma : s == 1 ? (b - luma) / 1.772 + 128 : (r - luma) / 1.402 + 128;
        // The clamp is needed at the extremes: pure red has a Cr of 255.5, which may round to 256
        // and would wrap to 0 in a byte.
        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0l, 255l));
    }

    using Rgb8 = std::tuple<int, int, int>;

    Rgb8 rgb8(int x, int y) const
    {
        return {image_.sample8(x, y, 0), image_.sample8(x, y, 1), image_.sample8(x, y, 2)};
    }

    // Tries a table of the picture's own 8-bit colours, numbered in the order they first appear.
    // If there are more than 2^bitsPerSample of them, it switches to the fixed table, and
    // paletteIndex then follows exact_ to match.
    void buildPalette()
    {
        const std::size_t size = std::size_t{1} << layout_.bitsPerSample;
        // The colormap has 2^bitsPerSample entries per channel however few colours are used;
        // unused ones stay black.
        for (auto& channel : colormap_) channel.assign(size, 0);
        for (int y = 0; y < image_.height && exact_; ++y) {
            for (int x = 0; x < image_.width && exact_; ++x) {
                const Rgb8 c = rgb8(x, y);
                if (indices_.count(c) != 0) continue;
                // This colour is new and the table is full, so the exact table is given up;
                // clearing exact_ ends the outer loop too.
                if (indices_.size() == size) {
                    exact_ = false;
                    break;
                }
                const std::size_t i = indices_.size();
                indices_[c] = static_cast<std::uint32_t>(i);
                // Colormap entries are 16 bits wide; 257 stretches 255 to exactly 65535.
                colormap_[0][i] = static_cast<std::uint16_t>(std::get<0>(c) * 257);
                colormap_[1][i] = static_cast<std::uint16_t>(std::get<1>(c) * 257);
                colormap_[2][i] = static_cast<std::uint16_t>(std::get<2>(c) * 257);
            }
        }
        if (exact_) return;
        // Overwrites every entry, so nothing of the abandoned exact table remains in the colormap.
        for (std::size_t i = 0; i < size; ++i) {
            const auto [r, g, b] = fixedColour(static_cast<std::uint32_t>(i));
            colormap_[0][i] = static_cast<std::uint16_t>(r * 257);
            colormap_[1][i] = static_cast<std::uint16_t>(g * 257);
            colormap_[2][i] = static_cast<std::uint16_t>(b * 257);
        }
    }

    // The fixed table: bits of red, green, blue an index holds (grey below 4 bits).
    std::array<int, 3> split() const
    {
        switch (layout_.bitsPerSample) {
            case 8:
                return {3, 3, 2};
            case 4:
                return {1, 2, 1};
            default:
                return {layout_.bitsPerSample, 0, 0};
        }
    }

    // Spreads a value of the given number of bits over 0..255: 5 in 3 bits becomes 5 * 255 / 7 =
    // 182. With 0 bits the divisor would be 0, hence the early case.
    static int level(std::uint32_t v, int bits)
    {
        return bits == 0 ? 0 : static_cast<int>(v * 255 / ((1u << bits) - 1));
    }

    // The inverse of the packing in paletteIndex, with red in the high bits, then green, then
    // blue. At 8 bits, index 204 splits into 6, 3 and 0, which gives (218, 109, 0).
    Rgb8 fixedColour(std::uint32_t index) const
    {
        const auto [rb, gb, bb] = split();
        const int r = level(index >> (gb + bb), rb);
        // No green bits means the grey table of the 1-bit and 2-bit depths, where the whole index
        // is the brightness.
        if (gb == 0) return {r, r, r};
        return {r, level((index >> bb) & ((1u << gb) - 1), gb), level(index & ((1u << bb) - 1), bb)};
    }

    // Coordinates must lie inside the picture; Packer clamps them first.
    std::uint32_t paletteIndex(int x, int y) const
    {
        const auto [r, g, b] = rgb8(x, y);
        // at() finds every pixel, since buildPalette went through the whole picture while exact_
        // stayed true.
        if (exact_) return indices_.at({r, g, b});
        const auto [rb, gb, bb] = split();
        const auto top = [](int v, int bits) {
            return bits == 0 ? 0u : static_cast<std::uint32_t>(v) >> (8 - bits);
        };
        // The top bits of each channel, in the order fixedColour reads them: (200, 100, 50) at 8
        // bits gives 6, 3 and 0, so 6 * 32 + 3 * 4 + 0 = 204. In the grey table only red counts.
        return (top(r, rb) << (gb + bb)) | (top(g, gb) << bb) | top(b, bb);
    }

    const TestImage& image_;
    const TiffLayout& layout_;
    std::uint32_t max_;
    // True while each colour has its own entry; false means that indices come from the fixed table
    // and indices_ is no longer used.
    bool exact_ = true;
    std::map<Rgb8, std::uint32_t> indices_;
    std::array<std::vector<std::uint16_t>, 3> colormap_;
};

// Packs a region of the picture as the file stores it: rows padded to a byte,
// samples of fewer than 8 bits from the high bit, 16-bit samples in the host's
// order (libtiff swaps them for a big-endian file). Coordinates past the
// picture repeat its edge, as tiles and subsampling blocks may reach past it.
class Packer {
public:
    // Holds references only; the picture, the layout and the Samples must all live as long as the
    // Packer.
    Packer(const TestImage& image, const TiffLayout& layout, const Samples& samples)
        : image_(image), layout_(layout), samples_(samples)
    {
    }

    // `plane` < 0: all samples of each pixel together.
    Bytes pack(int x0, int y0, int width, int height, int plane) const
    {
        // Subsampled YCbCr is stored in blocks rather than pixel by pixel. With JPEG the codec
        // does the subsampling, so it gets ordinary full-size rows.
        if (layout_.photometric == TiffPhotometric::YCbCr && layout_.compression != TiffCompression::Jpeg &&
            layout_.ycbcrSubsampling > 1)
            return packSubsampled(x0, y0, width, height);
        Bytes out;
        const int first = plane < 0 ? 0 : plane;
        const int last = plane < 0 ? samples_.count() : plane + 1;
        const int bits = layout_.bitsPerSample;
        for (int y = y0; y < y0 + height; ++y) {
            // Started afresh for each row, as a row never shares a byte with the next.
            std::uint32_t acc = 0;
            int held = 0;
            for (int x = x0; x < x0 + width; ++x) {
                for (int s = first; s < last; ++s) {
                    const std::uint32_t v = samples_.value(clampX(x), clampY(y), s);
                    if (bits == 16) {
                        const auto v16 = static_cast<std::uint16_t>(v);
                        std::uint8_t two[2];
                        std::memcpy(two, &v16, 2);
                        out.insert(out.end(), two, two + 2);
                    } else if (bits == 8) {
                        out.push_back(static_cast<std::uint8_t>(v));
                    } else {
                        acc = (acc << bits) | v;
                        held += bits;
                        // Testing for exactly 8 works because the depths that come here, 1, 2 and
                        // 4, divide 8, so no sample straddles two bytes.
                        if (held == 8) {
                            out.push_back(static_cast<std::uint8_t>(acc));
                            acc = 0;
                            held = 0;
                        }
                    }
                }
            }
            // Moves the last samples of the row to the high end, with zeros below them: 2-bit
            // samples 3, 0, 1 are held as 110001 and stored as 11000100.
            if (held > 0) out.push_back(static_cast<std::uint8_t>(acc << (8 - held)));
        }
        return out;
    }

private:
    // Only the far edge needs a limit, as the callers start at 0 or later and move forward.
    int clampX(int x) const { return std::min(x, image_.width - 1); }
    int clampY(int y) const { return std::min(y, image_.height - 1); }

    // Blocks of s x s luma samples followed by one Cb and one Cr, the block's averages.
    Bytes packSubsampled(int x0, int y0, int width, int height) const
    {
        // The block's side, the same in both directions: with 2, each block is 4 luma bytes, then
        // Cb and Cr, 6 bytes for 4 pixels. A block at the edge is always written whole, its
        // missing pixels repeated from the edge.
        const int s = layout_.ycbcrSubsampling;
        Bytes out;
        for (int by = y0; by < y0 + height; by += s) {
            for (int bx = x0; bx < x0 + width; bx += s) {
                std::uint32_t cb = 0;
                std::uint32_t cr = 0;
                for (int dy = 0; dy < s; ++dy) {
                    for (int dx = 0; dx < s; ++dx) {
                        const int x = clampX(bx + dx);
                        const int y = clampY(by + dy);
                        out.push_back(static_cast<std::uint8_t>(samples_.value(x, y, 0)));
                        cb += samples_.value(x, y, 1);
                        cr += samples_.value(x, y, 2);
                    }
                }
                const std::uint32_t n = static_cast<std::uint32_t>(s * s);
                // Half the divisor is added to round to nearest: a sum of 10 over 4 pixels gives
                // 12 / 4 = 3.
                out.push_back(static_cast<std::uint8_t>((cb + n / 2) / n));
                out.push_back(static_cast<std::uint8_t>((cr + n / 2) / n));
            }
        }
        return out;
    }

    const TestImage& image_;
    const TiffLayout& layout_;
    const Samples& samples_;
};

// ---- moving the directory to the front -----------------------------------

struct Endian {
    // Taken from the file's first byte, 'M' for big-endian; it holds for every number in the file.
    bool big;
    std::uint32_t get(const Bytes& b, std::size_t at, int size) const
    {
        return big ? getBe(b, at, size) : getLe(b, at, size);
    }
    // The size comes before the value here but after it in setBe and setLe; mixing them up still
    // compiles.
    void put(Bytes& b, std::size_t at, int size, std::uint32_t v) const
    {
        if (big) {
            setBe(b, at, v, size);
        } else {
            setLe(b, at, v, size);
        }
    }
};

// Bytes per value of a TIFF field type. The result decides whether an entry's values sit inside it
// or elsewhere, so a wider type that falls to the default would be copied short.
int typeSize(std::uint32_t type)
{
    switch (type) {
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 1;
    }
}

// Classic TIFF with one directory, which libtiff writes after the pixels
// (and a pad byte), its out-of-line values (strip tables, colormap, ...) after
// it. Rebuilt as: header, directory, out-of-line values, pixels; the
// directory's value offsets and the strip or tile offsets follow.
Bytes directoryToFront(const Bytes& file)
{
    const Endian e{file.at(0) == 'M'};
    const std::uint32_t start = e.get(file, 4, 4);
    const std::uint32_t entries = e.get(file, start, 2);
    // An entry count of 2 bytes, 12 bytes per entry, then the 4-byte offset of the next directory.
    const std::uint32_t length = 2 + 12 * entries + 4;

    // Where the strip or tile numbers lie in the rebuilt file, so that they can be read and
    // changed there whether inline or not.
    struct Array {
        std::size_t at;  // in the new file
        std::uint32_t count;
        int size;
    };
    Bytes directory(file.begin() + start, file.begin() + start + length);
    Bytes values;
    std::vector<Array> offsets;
    std::vector<Array> byteCounts;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = 2 + 12 * static_cast<std::size_t>(i);
        const std::uint32_t tag = e.get(directory, entry, 2);
        const int size = typeSize(e.get(directory, entry + 2, 2));
        const std::uint32_t count = e.get(directory, entry + 4, 4);
        const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
        // 8 bytes of file header, then the entry, whose value field starts 8 bytes in after tag,
        // type and count. For the first entry, at 2, that is 18.
        std::size_t at = 8 + entry + 8;  // inline, in the new file
        // TIFF keeps values of up to 4 bytes in the entry itself; for longer ones the field holds
        // a file offset, which must point to their new place.
        if (bytes > 4) {
            const std::uint32_t from = e.get(directory, entry + 8, 4);
            at = 8 + length + values.size();
            e.put(directory, entry + 8, 4, static_cast<std::uint32_t>(at));
            values.insert(values.end(), file.begin() + from,
                          file.begin() + from + static_cast<std::ptrdiff_t>(bytes));
            // Keeps the next values at an even offset, as TIFF asks; the 8-byte header and the
            // directory are both of even length.
            if (values.size() % 2 != 0) values.push_back(0);
        }
        if (tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS) offsets.push_back({at, count, size});
        if (tag == TIFFTAG_STRIPBYTECOUNTS || tag == TIFFTAG_TILEBYTECOUNTS)
            byteCounts.push_back({at, count, size});
    }
    e.put(directory, length - 4, 4, 0);  // no next directory

    // Sized first, then filled: GCC 12 at -O3 takes an insertion after the
    // 8-byte header for a write past it (-Warray-bounds).
    Bytes out(8 + directory.size() + values.size());
    // Byte order mark and version number stay; the directory offset becomes 8, right behind the
    // header.
    std::copy_n(file.begin(), 4, out.begin());
    e.put(out, 4, 4, 8);
    std::copy(directory.begin(), directory.end(), out.begin() + 8);
    std::copy(values.begin(), values.end(), out.begin() + 8 + static_cast<std::ptrdiff_t>(directory.size()));
    // Where the pixels will start, now that everything before them has its final size.
    const std::uint32_t pixels = static_cast<std::uint32_t>(out.size());
    // The pixels end where the last strip or tile ends: no pad byte after them.
    std::uint32_t end = 8;
    // Runs before the offsets are changed: they still refer to the old file, from which the pixels
    // are copied.
    for (std::size_t k = 0; k < offsets.size() && k < byteCounts.size(); ++k) {
        for (std::uint32_t n = 0; n < offsets[k].count; ++n) {
            const auto get = [&](const Array& a) {
                return e.get(out, a.at + static_cast<std::size_t>(n) * static_cast<std::size_t>(a.size),
                             a.size);
            };
            end = std::max(end, get(offsets[k]) + get(byteCounts[k]));
        }
    }
    // The old pixels start at 8, right after the header, and are copied as one block, so their
    // order and spacing stay the same.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(pixels), file.begin() + 8, file.begin() + end);
    for (const Array& a : offsets) {
        for (std::uint32_t n = 0; n < a.count; ++n) {
            const std::size_t at = a.at + static_cast<std::size_t>(n) * static_cast<std::size_t>(a.size);
            // Each strip moves by the same distance: one at 8 in the old file now starts at
            // pixels, one at 108 at pixels + 100.
            e.put(out, at, a.size, e.get(out, at, a.size) - 8 + pixels);
        }
    }
    return out;
}

}  // namespace

Bytes tiffFile(const TestImage& image, const TiffLayout& layout)
{
    // Declared before the TIFF handle so that it is destroyed after it; closing the handle may
    // still write here.
    MemoryFile file;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &file);
    // "b" and "l" choose the file's byte order whatever the host's. Without "8" in the mode
    // libtiff writes classic TIFF, the only kind directoryToFront can read.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("test.tif", layout.bigEndian ? "wb" : "wl", &file,
                                                            memRead, memWrite, memSeek, memClose, memSize,
                                                            memMap, memUnmap, options));
    TIFFOpenOptionsFree(options);
    // libtiff reports failure through return values; this turns one into an exception naming the
    // step and libtiff's first message.
    const auto check = [&](int ok, const char* what) {
        if (!ok) throw std::runtime_error(std::string("tiffFile: ") + what + ": " + file.error);
    };
    check(tif != nullptr, "open");

    const Samples samples(image, layout);
    const int spp = samples.count();
    const bool jpeg = layout.compression == TiffCompression::Jpeg;
    const bool ycbcr = layout.photometric == TiffPhotometric::YCbCr;
    TIFF* t = tif.get();
    check(TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width)), "width");
    check(TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height)), "height");
    check(TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(layout.bitsPerSample)), "bits");
    check(TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(spp)), "samples");
    // The enum's value goes into the tag as it is, so its members must carry TIFF's own numbers;
    // the same holds for compression.
    check(TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(layout.photometric)),
          "photometric");
    check(
        TIFFSetField(t, TIFFTAG_PLANARCONFIG,
                     static_cast<std::uint16_t>(layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG)),
        "planar");
    // Has to come before the predictor and the JPEG settings: libtiff knows those tags only once
    // their codec is chosen.
    check(TIFFSetField(t, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(layout.compression)),
          "compression");
    // Only the tag is written; the pixels are stored in the picture's own order and not turned to
    // match.
    check(TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(layout.orientation)),
          "orientation");
    // Packer still fills bytes from the high bit; libtiff sees to the bit order as it writes.
    if (layout.lsbFirst)
        check(TIFFSetField(t, TIFFTAG_FILLORDER, static_cast<std::uint16_t>(FILLORDER_LSB2MSB)), "fill");
    if (layout.alpha != TiffAlpha::None) {
        const std::uint16_t kind = layout.alpha == TiffAlpha::Associated     ? EXTRASAMPLE_ASSOCALPHA
                                   : layout.alpha == TiffAlpha::Unassociated ? EXTRASAMPLE_UNASSALPHA
                                                                             : EXTRASAMPLE_UNSPECIFIED;
        // libtiff checks the number of extra samples against the samples per pixel, which must
        // therefore be set already.
        check(TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(1), &kind), "extra samples");
    }
    if (layout.predictor)
        check(TIFFSetField(t, TIFFTAG_PREDICTOR, static_cast<std::uint16_t>(PREDICTOR_HORIZONTAL)),
              "predictor");
    if (layout.photometric == TiffPhotometric::Palette) {
        auto map = samples.colormap();
        // libtiff takes 2^bitsPerSample entries from each array, the size buildPalette gives them,
        // so the depth must be set first.
        check(TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data()), "colormap");
    }
    if (ycbcr) {
        const auto s = static_cast<std::uint16_t>(layout.ycbcrSubsampling);
        check(TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, s, s), "subsampling");
    }
    if (jpeg) {
        check(TIFFSetField(t, TIFFTAG_JPEGQUALITY, layout.jpegQuality), "quality");
        if (ycbcr) check(TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB), "colour mode");
    }

    const bool tiled = layout.tileWidth > 0 && layout.tileHeight > 0;
    const int planes = layout.planar ? spp : 1;
    // Rows that must stay together in a strip: 8 for a JPEG block, times the subsampling for
    // YCbCr, so 16 for JPEG at subsampling 2.
    const int blockRows = ycbcr ? layout.ycbcrSubsampling * (jpeg ? 8 : 1) : jpeg ? 8 : 1;
    if (tiled) {
        check(TIFFSetField(t, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(layout.tileWidth)), "tile width");
        check(TIFFSetField(t, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(layout.tileHeight)),
              "tile height");
    } else {
        std::uint32_t rows = layout.rowsPerStrip > 0 ? static_cast<std::uint32_t>(layout.rowsPerStrip)
                                                     : TIFFDefaultStripSize(t, 0);
        // Rounds down to whole blocks but never below one: with blocks of 16 rows, 20 becomes 16
        // and 5 becomes 16 too.
        rows = std::max<std::uint32_t>(1, rows / static_cast<std::uint32_t>(blockRows)) *
               static_cast<std::uint32_t>(blockRows);
        check(TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows), "rows per strip");
    }

    const Packer packer(image, layout, samples);
    for (int p = 0; p < planes; ++p) {
        // Separate planes are written one sample at a time, all blocks of one before the next; -1
        // asks for all samples together.
        const int plane = layout.planar ? p : -1;
        if (tiled) {
            for (int y = 0; y < image.height; y += layout.tileHeight) {
                for (int x = 0; x < image.width; x += layout.tileWidth) {
                    // Tiles are always full size, even at the right and bottom edges. The buffer
                    // is made anew for each one, as libtiff may swap its bytes in place.
                    Bytes data = packer.pack(x, y, layout.tileWidth, layout.tileHeight, plane);
                    const ttile_t tile =
                        TIFFComputeTile(t, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0,
                                        static_cast<std::uint16_t>(p));
                    check(TIFFWriteEncodedTile(t, tile, data.data(), static_cast<tmsize_t>(data.size())) >= 0,
                          "tile");
                }
            }
        } else {
            std::uint32_t rows = 0;
            TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rows);
            for (int y = 0; y < image.height; y += static_cast<int>(rows)) {
                // The last strip holds only the rows that are left, unlike a tile.
                int height = std::min(static_cast<int>(rows), image.height - y);
                // Brings the last strip to whole chroma blocks: 5 rows at subsampling 2 count as
                // 6, the last one repeated.
                if (ycbcr && !jpeg)
                    height = (height + layout.ycbcrSubsampling - 1) / layout.ycbcrSubsampling *
                             layout.ycbcrSubsampling;
                Bytes data = packer.pack(0, y, image.width, height, plane);
                const tstrip_t strip =
                    TIFFComputeStrip(t, static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(p));
                check(TIFFWriteEncodedStrip(t, strip, data.data(), static_cast<tmsize_t>(data.size())) >= 0,
                      "strip");
            }
        }
    }
    // Written explicitly so that a failure can be reported; TIFFClose returns nothing to check.
    check(TIFFWriteDirectory(t), "directory");
    // Closes the TIFF before data is read, so that whatever libtiff still holds back has reached
    // the buffer.
    tif.reset();
    return layout.directoryFirst ? directoryToFront(file.data) : file.data;
}

}  // namespace testpics
