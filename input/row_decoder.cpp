#include "input/row_decoder.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "common/errors.h"

void RowDecoder::readRow(TColor* out)
{
    if (next_ >= height_) fail("no more rows");
    fetchRow(out);
    ++next_;
}

void RowDecoder::skipRows(int count)
{
    count = std::min(count, height_ - next_);
    if (count <= 0) return;
    passRows(count);
    next_ += count;
}

bool RowDecoder::takeWholePicture(Picture& into)
{
    if (next_ != 0 || !fetchWholePicture(into)) return false;
    next_ = height_;
    return true;
}

bool RowDecoder::fetchWholePicture(Picture&)
{
    return false;
}

void RowDecoder::sampleGrid(std::vector<int> rows, std::vector<int> columns)
{
    if (next_ != 0 || rows.empty() || columns.empty()) return;
    gridRows_ = std::move(rows);
    gridColumns_ = std::move(columns);
}

int RowDecoder::gridSlot(int y) const
{
    const auto at = std::lower_bound(gridRows_.begin(), gridRows_.end(), y);
    return at != gridRows_.end() && *at == y ? static_cast<int>(at - gridRows_.begin()) : -1;
}

void RowDecoder::setSize(int width, int height)
{
    checkPictureSize(width, height, name_);
    width_ = width;
    height_ = height;
}

namespace {

// A failed allocation is a shortage of this machine, not a fault of the file.
// Where a library says so by a code, its decoder throws std::bad_alloc on the
// code (libjpeg JERR_OUT_OF_MEMORY, giflib D_GIF_ERR_NOT_ENOUGH_MEM, libwebp
// VP8_STATUS_OUT_OF_MEMORY). The text is the last resort, for the libraries
// that give nothing else:
// - libpng reports through png_error, a message without a code ("Out of
//   memory", "Insufficient memory for ...");
// - libtiff reports through its error handler, a formatted message ("Failed to
//   allocate memory for ...", "Cannot allocate ...", "No space for ...");
// - a library's message passed on from another it wraps (libtiff's JPEG
//   codec hands on libjpeg's "Insufficient memory") has lost its code.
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

}  // namespace

void RowDecoder::fail(const std::string& reason) const
{
    if (namesMemoryShortage(reason)) throw std::bad_alloc();
    throw EDecodeError(name_, reason);
}

void RowDecoder::failEndsAtRow(int row) const
{
    fail("the file ends at row " + std::to_string(row) + " of " + std::to_string(height_));
}

DecodeLimits& decodeLimits()
{
    static DecodeLimits limits;
    return limits;
}

std::optional<std::string> pictureSizeProblem(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0) return "Picture has no pixels";
    const std::int64_t maxPixels = decodeLimits().maxPixels;
    // Compared by division, so that sides near 2^32 cannot overflow the product.
    if (width > maxPixels / height) {
        return "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels exceed the decoding limit of " + std::to_string(maxPixels * 4 >> 20) + " MiB";
    }
    return std::nullopt;
}

void checkPictureSize(std::int64_t width, std::int64_t height, const std::string& name)
{
    if (const auto problem = pictureSizeProblem(width, height)) throw EDecodeError(name, *problem);
}
