#include "output/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "common/errors.h"

namespace {

// What libpng's callbacks reach: the bytes so far, and why it stopped. A
// shortage of memory is known by the allocation that failed, here or in
// libpng (its own message for it carries no code).
struct PngOutput {
    std::string bytes;
    const char* failure = nullptr;
    bool outOfMemory = false;
    std::jmp_buf jump;
};

png_voidp mallocFn(png_structp png, png_alloc_size_t size)
{
    png_voidp block = std::malloc(size);
    if (!block) static_cast<PngOutput*>(png_get_mem_ptr(png))->outOfMemory = true;
    return block;
}

void freeFn(png_structp, png_voidp block)
{
    std::free(block);
}

void errorFn(png_structp png, png_const_charp message)
{
    auto* out = static_cast<PngOutput*>(png_get_error_ptr(png));
    out->failure = message;
    std::longjmp(out->jump, 1);
}

void warningFn(png_structp, png_const_charp) {}

void writeFn(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    // No exception may cross libpng's frames: a shortage ends it by its own error.
    try {
        out->bytes.append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        out->outOfMemory = true;
        png_error(png, "out of memory");
    }
}

void flushFn(png_structp) {}

// Writes the rows of `packed` (`rowBytes` each) through libpng into `out`.
// Nothing here has a destructor, since libpng's errors leave by longjmp.
bool writePng(PngOutput& out, const unsigned char* packed, std::size_t rowBytes, png_uint_32 width,
              png_uint_32 height, int depth)
{
    png_structp png =
        png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &out, errorFn, warningFn, &out, mallocFn, freeFn);
    // Null for a failed allocation (flagged by mallocFn) or a libpng that is not ours.
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(out.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, writeFn, flushFn);
    png_set_IHDR(png, info, width, height, depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, packed + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string pngBytes(const GreyPicture& grey, const PixelLayout& layout)
{
    if (grey.width() == 0 || grey.height() == 0) {
        throw Error("a PNG file holds no picture of " + std::to_string(grey.width()) + " x " +
                    std::to_string(grey.height()) + " pixels");
    }
    // PNG's own packing: first pixel in the highest bits, each row on a new byte.
    const PixelLayout png{.codes = layout.codes,
                          .bpp = layout.bpp,
                          .bitOrder = BitOrder::Msb,
                          .rowAlign = 8,
                          .levels = layout.levels};
    requireValidLayout(png);
    const std::string packed = packedBytes(grey, png);
    const std::size_t rowBytes =
        static_cast<std::size_t>(layoutGeometry(png, grey.width(), grey.height()).strideBits / 8);
    PngOutput out;
    if (!writePng(out, reinterpret_cast<const unsigned char*>(packed.data()), rowBytes,
                  static_cast<png_uint_32>(grey.width()), static_cast<png_uint_32>(grey.height()), png.bpp)) {
        if (out.outOfMemory) throw std::bad_alloc();
        throw Error(std::string("cannot write the PNG file: ") +
                    (out.failure ? out.failure : "out of memory"));
    }
    return std::move(out.bytes);
}
