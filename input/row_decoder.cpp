/*
 * Keeps the row cursor for the format decoders and checks requests before their overrides run.
 * Reading, skipping and handing over the whole picture share next_, which moves only once the
 * override has returned. The size check compares against the shared decodeLimits().
 */
#include "input/row_decoder.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "common/errors.h"

void RowDecoder::readRow(TColor* out)
{
    if (next_ >= height_) fail("no more rows");
    fetchRow(out);
    // Moved last, so that nextRow() inside fetchRow still names the row being read; a throw leaves
    // the cursor in place.
    ++next_;
}

void RowDecoder::skipRows(int count)
{
    // With 10 rows and the cursor at 7, a count of 5 becomes 3; a count of zero or less does
    // nothing.
    count = std::min(count, height_ - next_);
    if (count <= 0) return;
    passRows(count);
    next_ += count;
}

bool RowDecoder::takeWholePicture(Picture& into)
{
    // A refusal leaves the cursor at 0, so the caller can still read row by row.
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
    // Ignored once reading has begun or when either list is empty, so hasGrid() can test the
    // columns alone.
    if (next_ != 0 || rows.empty() || columns.empty()) return;
    gridRows_ = std::move(rows);
    gridColumns_ = std::move(columns);
}

int RowDecoder::gridSlot(int y) const
{
    // The binary search relies on ascending rows: with {2, 5, 9}, row 5 gives 1 and row 6 gives
    // -1.
    const auto at = std::lower_bound(gridRows_.begin(), gridRows_.end(), y);
    return at != gridRows_.end() && *at == y ? static_cast<int>(at - gridRows_.begin()) : -1;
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
