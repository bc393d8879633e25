// Fuzz target: every picture decoder, fed from memory (the format is chosen by
// the signature, so one target reaches them all). Two promises are checked:
// a picture that comes back is at least 1 x 1 with every pixel opaque, and
// the fitted path (which passes over rows the draw does not take) gives the
// same pixels, or the same error, as fitting the fully decoded picture.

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

// The full decode fitted afterwards, or the error's message.
std::string fullPath(const ByteSource& source, Picture& fit)
{
    try {
        const Picture picture = readAllRows(*openPictureDecoder(source, "fuzz input"));
        FUZZ_CHECK(picture.width() >= 1 && picture.height() >= 1);
        FUZZ_CHECK(picture.pixels().size() ==
                   static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
        for (TColor c : picture.pixels()) FUZZ_CHECK((c >> 24) == 0);
        FitPicture(picture, fit);
    } catch (const Error& e) {
        return e.what();  // a refusal with a message is the expected end of most inputs
    } catch (const std::bad_alloc&) {
        return "Out of memory";  // a library's report of a failed allocation: the programs say this too
    }
    return {};
}

std::string fittedPath(const ByteSource& source, Picture& fit)
{
    try {
        FitPicture(*openPictureDecoder(source, "fuzz input"), fit);
    } catch (const Error& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemorySource source({data, size});
    // Headers that claim up to the decoding limit are legal, and a picture of
    // 512 MiB would make every run take a second; the limit itself is tested
    // elsewhere, so the fuzzer spends its time on pictures of a few megapixels.
    try {
        const auto decoder = openPictureDecoder(source, "fuzz input");
        if (std::int64_t{decoder->width()} * decoder->height() > (std::int64_t{1} << 22)) return 0;
    } catch (const Error&) {
    } catch (const std::bad_alloc&) {
    }
    Picture full;
    Picture fitted;
    const std::string fullError = fullPath(source, full);
    const std::string fittedError = fittedPath(source, fitted);
    FUZZ_CHECK(fullError == fittedError);
    if (fullError.empty()) FUZZ_CHECK(full == fitted);
    return 0;
}
