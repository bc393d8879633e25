#pragma once
// The ways a picture's bytes go through the decoders, for the decoder tests:
// every row (what DecodePictureFile does), the fitted path (FitPicture over
// the decoder, which skips the rows the draw does not take), and skipping
// every row at once. A file must give the same pixels and the same error on
// all of them, so the paths hand back the error's message instead of letting
// it escape. Only EDecodeError is caught: an error of any other type still
// fails the test as itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/picture.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/fit.h"
#include "support/test_image.h"

namespace testpics {

// What a decode ended in: the picture, or the error's message. The message is
// empty only when there was no error (every EDecodeError names the file).
struct Outcome {
    Picture picture;
    std::string error;
};

// Every row, read one after the other. `name` is the file name the error text gives.
inline Outcome fullPath(const Bytes& bytes, const std::string& name)
{
    try {
        return {decodePictureBytes(bytes, name), {}};
    } catch (const EDecodeError& e) {
        return {{}, e.what()};
    }
}

// The command line's path: only the rows the nearest-neighbour draw takes are read.
inline Outcome fittedPath(const Bytes& bytes, const std::string& name)
{
    try {
        const MemorySource source(bytes);
        const auto decoder = openPictureDecoder(source, name);
        Picture fit;
        FitPicture(*decoder, fit);
        return {fit, {}};
    } catch (const EDecodeError& e) {
        return {{}, e.what()};
    }
}

// Passes over every row at once: no pixel is wanted, yet all the data must
// still be read and checked, or a damaged file would pass here.
inline std::string skippedPathError(const Bytes& bytes, const std::string& name)
{
    try {
        const MemorySource source(bytes);
        const auto decoder = openPictureDecoder(source, name);
        decoder->skipRows(decoder->height());
        return {};
    } catch (const EDecodeError& e) {
        return e.what();
    }
}

// The full path's error (empty: none), after checking that the fitted path
// and skipping every row give the same one.
inline std::string errorOnEveryPath(const Bytes& bytes, const std::string& name)
{
    const std::string error = fullPath(bytes, name).error;
    EXPECT_EQ(fittedPath(bytes, name).error, error) << "on the fitted path";
    EXPECT_EQ(skippedPathError(bytes, name), error) << "skipping every row";
    return error;
}

// The fitted path gives without error what fitting `full`, the full path's
// picture of `bytes`, gives.
inline void expectFittedPathAgrees(const Bytes& bytes, const Picture& full)
{
    Picture expected;
    FitPicture(full, expected);
    const Outcome fitted = fittedPath(bytes, "fitted");
    EXPECT_EQ(fitted.error, "");
    EXPECT_TRUE(fitted.picture == expected) << "the fitted path's pixels differ from the full path's";
}

// Reads `bytes` with random skips (0 to 39 rows) before each row read, from a
// fixed seed, and checks each row read against `full`: skips that start and
// end anywhere, not only where the fitted path's steps fall.
inline void expectRandomSkipsAgree(const Bytes& bytes, const Picture& full, unsigned seed)
{
    const MemorySource source(bytes);
    const auto decoder = openPictureDecoder(source, "skipped");
    std::mt19937 random(seed);
    std::vector<TColor> row(static_cast<std::size_t>(decoder->width()));
    for (int y = 0; y < decoder->height(); ++y) {
        const int skip = std::min(static_cast<int>(random() % 40), decoder->height() - y);
        decoder->skipRows(skip);
        y += skip;
        if (y == decoder->height()) break;
        decoder->readRow(row.data());
        ASSERT_TRUE(std::equal(row.begin(), row.end(), full.row(y)))
            << "row " << y << " after a skip of " << skip << " (seed " << seed << ")";
    }
}

// The first `count` bytes: a file cut short.
inline Bytes firstBytes(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// A source whose reads fail past `good` bytes, as a disk error would: the
// read error must come through as itself, not as a damaged picture.
class FailingSource final : public ByteSource {
public:
    FailingSource(const Bytes& bytes, std::size_t good) : bytes_(bytes), good_(good) {}
    std::size_t readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const override
    {
        if (pos + count > good_) throw EInOutError(EInOutError::kReadBeyondEnd);
        return MemorySource(bytes_).readAt(pos, to, count);
    }
    std::uint64_t size() const override { return bytes_.size(); }

private:
    const Bytes& bytes_;
    std::size_t good_;
};

}  // namespace testpics
