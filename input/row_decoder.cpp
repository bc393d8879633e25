#include "input/row_decoder.h"

#include <vector>

#include "common/errors.h"

void RowDecoder::skipRows(int count)
{
    std::vector<TColor> scratch(static_cast<std::size_t>(width_));
    for (int i = 0; i < count; ++i) readRow(scratch.data());
}

void RowDecoder::setSize(int width, int height)
{
    checkPictureSize(width, height, name_);
    width_ = width;
    height_ = height;
}

void RowDecoder::fail(const std::string& reason) const
{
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
