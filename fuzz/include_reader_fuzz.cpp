// Fuzz target: the include-file reader behind `dorvi-convert --decode`. A file
// it accepts, in either bit order, must hold only the four grey levels and
// must come back unchanged through the include writer (with the same order and
// C type) and the reader again.

#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/include_format.h"
#include "output/include_reader.h"
#include "output/include_writer.h"

namespace {

void checkOrder(std::string_view text, BitOrder order)
{
    IncludeFile file;
    try {
        file = readIncludeText(text, order);
    } catch (const EIncludeFormatError& e) {
        FUZZ_CHECK(e.line() >= 1);
        return;
    }
    const GreyPicture& grey = file.grey;
    // Every pixel is paid for by data or drawing actually read.
    FUZZ_CHECK(static_cast<std::size_t>(grey.width()) * static_cast<std::size_t>(grey.height()) <=
               4 * text.size());
    FUZZ_CHECK(file.pixelsFromDrawing >= 0 && file.pixelsFromDrawing < 4);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) FUZZ_CHECK(grey.level(x, y) < kLevelCount);
    }
    FUZZ_CHECK(drawingText(grey, "\n").size() ==
               static_cast<std::size_t>(grey.width() + 1) * static_cast<std::size_t>(grey.height()));
    // Whatever type the reader took, the writer must take too.
    FUZZ_CHECK(isSafeCType(file.cType));

    const IncludeFile again = readIncludeText(
        includeText(grey, file.sourceName, file.arrayName, IncludeLayout{order, file.cType}), order);
    FUZZ_CHECK(again.grey == grey);
    FUZZ_CHECK(again.cType == file.cType);
    FUZZ_CHECK(again.pixelsFromDrawing == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkOrder(text, BitOrder::Lsb);
    checkOrder(text, BitOrder::Msb);
    return 0;
}
