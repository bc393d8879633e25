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

void RowDecoder::setSize(int width, int height)
{
    checkPictureSize(width, height, name_);
    width_ = width;
    height_ = height;
}

namespace {

// The codec libraries report a failed allocation as text like any damage
// ("Insufficient memory", "Out of memory", "Failed to allocate required
// memory"); it is a shortage of this machine, not a fault of the file.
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

void checkPictureSize(std::int64_t width, std::int64_t height, const std::string& name)
{
    if (width <= 0 || height <= 0) throw EDecodeError(name, "Picture has no pixels");
    constexpr std::int64_t kLimitPixels = (std::int64_t{kDecodeAllocationLimitMiB} << 20) / 4;
    // Compared by division, so that sides near 2^32 cannot overflow the product.
    if (width > kLimitPixels / height) {
        throw EDecodeError(name, "Picture too large: " + std::to_string(width) + " x " +
                                     std::to_string(height) + " pixels exceed the decoding limit of " +
                                     std::to_string(kDecodeAllocationLimitMiB) + " MiB");
    }
}
