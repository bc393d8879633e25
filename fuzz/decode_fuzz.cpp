// Fuzz target: the picture decoder fed from memory, as the icon reader feeds
// it PNG entries and as any file reaches it. A picture that comes back must
// keep the decoder's promises: at least 1 x 1, every pixel opaque.

#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

#include "common/errors.h"
#include "input/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Picture picture;
    try {
        picture = decodePictureBytes({data, size}, "fuzz input");
    } catch (const Error&) {
        return 0;  // a refusal with a message is the expected end of most inputs
    }
    FUZZ_CHECK(picture.width() >= 1 && picture.height() >= 1);
    FUZZ_CHECK(picture.pixels().size() ==
               static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
    for (TColor c : picture.pixels()) FUZZ_CHECK((c >> 24) == 0);
    return 0;
}
