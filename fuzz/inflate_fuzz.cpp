// Fuzz target: ISA-L's inflater, with the header checks it is given, and
// zlib's on the same zlib stream must both end it with the same bytes, or
// both refuse it (or run short of it). The input's first byte picks the size
// of the pieces the stream comes in; the rest follows a zlib header of a
// 32 KiB window, as the PNG reader lets through. Without ISA-L it compares
// zlib with itself.

#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/inflate.h"

namespace {

// Enough to reach every block kind and code; stopping there keeps runs short.
constexpr std::size_t kMostInflated = std::size_t{1} << 20;

struct Outcome {
    bool ended = false;
    std::vector<std::uint8_t> bytes;
};

Outcome inflateWith(InflateEngine engine, const std::vector<std::uint8_t>& stream, std::size_t piece)
{
    inflateEngine() = engine;
    const auto inflater = makeInflater();
    Outcome o;
    std::size_t fed = std::min(piece, stream.size());
    inflater->setInput(stream.data(), fed);
    std::uint8_t out[4096];
    while (o.bytes.size() < kMostInflated) {
        const std::size_t before = inflater->inputLeft();
        std::size_t written = 0;
        const Inflater::Status status = inflater->inflate(out, sizeof out, written);
        o.bytes.insert(o.bytes.end(), out, out + written);
        if (status == Inflater::Status::End) o.ended = true;
        if (status != Inflater::Status::More) break;
        if (written > 0 || inflater->inputLeft() != before) continue;
        // As the PNG reader does: more input once all was taken, else it is stuck.
        if (inflater->inputLeft() > 0 || fed == stream.size()) break;
        const std::size_t n = std::min(piece, stream.size() - fed);
        inflater->setInput(stream.data() + fed, n);
        fed += n;
    }
    o.bytes.resize(std::min(o.bytes.size(), kMostInflated));
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::size_t piece = data[0] == 0 ? size : data[0];
    std::vector<std::uint8_t> stream = {0x78, 0x01};
    stream.insert(stream.end(), data + 1, data + size);
    const InflateEngine saved = inflateEngine();
    const Outcome isal = inflateWith(InflateEngine::Isal, stream, piece);
    const Outcome zlib = inflateWith(InflateEngine::Zlib, stream, piece);
    inflateEngine() = saved;
    FUZZ_CHECK(isal.ended == zlib.ended);
    if (isal.ended) FUZZ_CHECK(isal.bytes == zlib.bytes);
    // A long stream both go on with: the same bytes as far as they went.
    if (isal.bytes.size() == kMostInflated && zlib.bytes.size() == kMostInflated)
        FUZZ_CHECK(isal.bytes == zlib.bytes);
    return 0;
}
