// Fuzz target: the icon reader over arbitrary bytes, as a file with the icon
// extension reaches it: the directory, both texts of each entry and every
// decoding path (1, 4, 8, 24, 32 bits, PNG data, unknown depths).

#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "common/errors.h"
#include "input/icon_reader.h"

namespace {

// Decoding is up to 256 x 256 pixels an entry and a directory names up to
// 65535, so only the first entries and the last (the one the window shows
// first) are decoded; every entry past the input reads as zeros, so the first
// of those stands for all the others.
constexpr int kDecodedEntries = 16;

void checkEntry(const IconReader& reader, int index)
{
    const IconDirEntry e = reader.entry(index);
    FUZZ_CHECK(!reader.itemText(index).empty());
    FUZZ_CHECK(!reader.statusText(index).empty());
    Picture picture;
    reader.decodeEntry(index, picture);
    FUZZ_CHECK(picture.pixels().size() ==
               static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()));
    const bool png = picture.width() != e.decodedWidth() || picture.height() != e.decodedHeight();
    // Only a PNG entry is drawn at a size of its own; a bitmap entry always at the directory's.
    if (png) FUZZ_CHECK(picture.width() >= 1 && picture.height() >= 1);
    for (TColor c : picture.pixels()) FUZZ_CHECK((c >> 24) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static IconReader reader;  // one 512 KiB buffer for the whole run, as in the window
    const IconReader::ReadResult result = reader.readBytes({data, size});
    if (result != IconReader::ReadResult::Read) {
        FUZZ_CHECK(reader.count() == 0);
        return 0;
    }
    const int count = reader.count();
    FUZZ_CHECK(count >= 1 && count <= 65535);

    const int inInput = size > kIconDirOffset ? static_cast<int>((size - kIconDirOffset + 15) / 16) : 0;
    const int decoded = std::min({count, inInput + 1, kDecodedEntries});
    for (int i = 0; i < decoded; ++i) checkEntry(reader, i);
    if (count > decoded) checkEntry(reader, count - 1);

    // The texts alone are cheap: all of them, whatever the count.
    for (int i = 0; i < count; ++i) FUZZ_CHECK(!reader.itemText(i).empty());

    bool refused = false;
    try {
        (void)reader.entry(count);
    } catch (const Error&) {
        refused = true;
    }
    FUZZ_CHECK(refused);
    return 0;
}
