// Fuzz target: the readers behind `dorvi-convert --decode`. A file the
// include reader accepts, in either bit order or in the layout it names, must
// hold only its layout's levels and must come back unchanged through the
// include writer (with the same layout and C type) and the reader again; an
// XBM or MicroPython file read must come back unchanged through its writer.

#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/errors.h"
#include "output/include_format.h"
#include "output/include_reader.h"
#include "output/include_writer.h"
#include "output/micropython_writer.h"
#include "output/pixel_layout.h"
#include "output/xbm_writer.h"

namespace {

// `expected` as readIncludeText takes it: a layout the file must hold, or none.
void checkLayout(std::string_view text, const std::optional<PixelLayout>& expected)
{
    IncludeFile file;
    try {
        file = readIncludeText(text, expected);
    } catch (const EIncludeFormatError& e) {
        FUZZ_CHECK(e.line() >= 1);
        return;
    }
    if (expected) FUZZ_CHECK(file.layout == *expected);
    const GreyPicture& grey = file.grey;
    // Every pixel is paid for by data or drawing actually read.
    FUZZ_CHECK(static_cast<std::size_t>(grey.width()) * static_cast<std::size_t>(grey.height()) <=
               4 * text.size());
    // A missing last byte holds at most 7 pixels of one bit, 3 of two.
    FUZZ_CHECK(file.pixelsFromDrawing >= 0 && file.pixelsFromDrawing < 8);
    FUZZ_CHECK(isValidLayout(file.layout));
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) FUZZ_CHECK(grey.level(x, y) < file.layout.levels);
    }
    FUZZ_CHECK(drawingText(grey, "\n", file.layout.levels).size() ==
               static_cast<std::size_t>(grey.width() + 1) * static_cast<std::size_t>(grey.height()));
    // Whatever type the reader took, the writer must take too.
    FUZZ_CHECK(isSafeCType(file.cType));

    const IncludeFile again = readIncludeText(
        includeText(grey, file.sourceName, file.arrayName, IncludeLayout(file.layout, file.cType)),
        file.layout);
    FUZZ_CHECK(again.grey == grey);
    FUZZ_CHECK(again.cType == file.cType);
    FUZZ_CHECK(again.pixelsFromDrawing == 0);
}

void checkLibraryFormats(std::string_view text)
{
    try {
        const GreyPicture grey = readXbmText(text);
        FUZZ_CHECK(static_cast<std::size_t>(grey.width()) * static_cast<std::size_t>(grey.height()) <=
                   8 * text.size());
        FUZZ_CHECK(readXbmText(xbmText(grey, "pic", kXbmLayout)) == grey);
    } catch (const Error&) {
    }
    try {
        const IncludeFile file = readMicropythonText(text);
        FUZZ_CHECK(isValidLayout(file.layout));
        if (framebufFormat(file.layout, file.grey.width()).name.empty()) return;
        const IncludeFile again =
            readMicropythonText(micropythonText(file.grey, file.sourceName, "pic", file.layout));
        FUZZ_CHECK(again.grey == file.grey);
        FUZZ_CHECK(again.layout == file.layout);
    } catch (const Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PixelLayout msb;
    msb.bitOrder = BitOrder::Msb;
    checkLayout(text, kWindowLayout);
    checkLayout(text, msb);
    checkLayout(text, std::nullopt);
    checkLibraryFormats(text);
    return 0;
}
