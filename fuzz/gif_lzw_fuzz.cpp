// Fuzz target: a GIF read by our LZW decoder and by giflib's alone must give
// the same pixels, whole and fitted, or the same message.

#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/fit.h"

namespace {

struct Outcome {
    Picture whole;
    Picture fitted;
    std::string error;
};

Outcome decodeWith(const ByteSource& source, GifLzwChoice choice)
{
    gifLzwChoice() = choice;
    Outcome o;
    try {
        o.whole = readAllRows(*openPictureDecoder(source, "fuzz input"));
        FitPicture(*openPictureDecoder(source, "fuzz input"), o.fitted);
    } catch (const Error& e) {
        o.error = e.what();
    } catch (const std::bad_alloc&) {
        o.error = "Out of memory";
    }
    gifLzwChoice() = GifLzwChoice::Own;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // GIF files only, of a few megapixels at most, as the decode target holds them.
    if (size < 13 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') return 0;
    const std::uint32_t width = data[6] | data[7] << 8;
    const std::uint32_t height = data[8] | data[9] << 8;
    if (static_cast<std::uint64_t>(width) * height > (std::uint64_t{4} << 20)) return 0;
    const MemorySource source({data, size});
    const Outcome own = decodeWith(source, GifLzwChoice::Own);
    const Outcome giflib = decodeWith(source, GifLzwChoice::Giflib);
    FUZZ_CHECK(own.error == giflib.error);
    FUZZ_CHECK(own.whole == giflib.whole);
    FUZZ_CHECK(own.fitted == giflib.fitted);
    return 0;
}
