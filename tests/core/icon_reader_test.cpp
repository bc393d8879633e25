/*
 * Feeds icon files built in memory to IconReader and compares its texts, directory entries and
 * decoded pictures with values worked out by hand. The bytes go in through readBytes, or through a
 * temporary file and readFile. The read comes first, since texts, entries and decoding are
 * answered from what it left in the reader. Decoded pixels are compared top row first, with blue
 * in the highest colour byte and red in the lowest.
 */
#include "input/icon_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_io.h"
#include "support/icon_builder.h"
#include "support/icon_reader_probe.h"
#include "support/png_file.h"
#include "support/temp_files.h"

namespace {

using icon_builder::BitmapData;
using icon_builder::bitmapEntry;
using icon_builder::bitmapHeader;
using icon_builder::Bytes;
using icon_builder::Entry;
using icon_builder::IconFile;
using icon_builder::rawEntry;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testpics::concat;

constexpr TColor W = kWhite;
// The reader's buffer size, 512 * 1024 bytes. A file of exactly this size is read, and one byte
// more gives TooLarge.
constexpr std::size_t kBufEnd = 524288;

// A 3 x 2 PNG: opaque red, green, blue over a transparent, a grey and a black pixel.
Bytes smallRgbaPng()
{
    testpics::TestImage image{3, 2, {}};
    // Each pixel has four samples, red, green, blue and alpha. Multiplying by 257 maps 8 bits
    // exactly onto 16: 255 becomes 65535 and 128 becomes 0x8080.
    for (int v :
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 0, 128, 128, 128, 255, 0, 0, 0, 255})
        image.rgba.push_back(static_cast<std::uint16_t>(v * 257));
    return testpics::pngFile(image);
}

// Reads the file into a fresh reader and returns the decoded entry. The read is checked with
// EXPECT because GoogleTest's ASSERT macros return without a value, which does not compile in a
// function that returns a Picture.
Picture decodeOnly(const Bytes& file, int index = 0)
{
    IconReader reader;
    EXPECT_EQ(reader.readBytes(file), IconReader::ReadResult::Read);
    Picture pic(3, 3, 0x00ABCDEF);  // leftovers that the decoding must replace
    reader.decodeEntry(index, pic);
    return pic;
}

// ---- Texts ----------------------------------------------------------------

struct TextCase {
    const char* name;
    Entry entry;
    const char* item;
    const char* status;
};

TEST(IconReaderText, ItemAndStatusTextOfEntries)
{
    // Its 4264 data bytes are a header of 40, 32 * 32 * 4 = 4096 colour bytes and 32 mask rows of
    // 4. Offset 22 in the texts below is the 6-byte file header plus one directory entry of 16.
    const Entry example = bitmapEntry(BitmapData(32, 32, 32));
    // The 16 colours and the 8 bits disagree, so the item text reveals which of the two it uses.
    Entry paletted;
    paletted.width = 48;
    paletted.height = 48;
    paletted.colors = 16;
    paletted.bitCount = 8;
    Entry big;
    big.bitCount = 32;  // size bytes 0 and 0
    Entry hostile;
    hostile.width = 1;
    hostile.height = 2;
    hostile.colors = 255;
    hostile.reserved = 255;
    hostile.planes = 65535;
    hostile.bitCount = 65535;
    // Length and offset given here replace the ones the builder would work out. The entry is only
    // listed and not decoded, so no data has to lie there.
    hostile.length = 0x80000000u;
    hostile.offset = 0xFFFFFFF0u;

    const std::vector<TextCase> cases = {
        {"32 x 32 example with data behind the directory", example, "32x32 colors 32 bit",
         "Size: 32x32 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 4264"},
        {"bit count shown, not the number of colours", paletted, "48x48 colors 8 bit",
         "Size: 48x48 ab Buf[22] Colors: 16 res 0 Planes: 1 Bitcnt: 8 len= 0"},
        {"size bytes of 0 mean 256", big, "256x256 colors 32 bit",
         "Size: 256x256 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 0"},
        {"offset and length signed, other fields unsigned", hostile, "1x2 colors 65535 bit",
         "Size: 1x2 ab Buf[-16] Colors: 255 res 255 Planes: 65535 Bitcnt: 65535 len= -2147483648"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        IconReader reader;
        ASSERT_EQ(reader.readBytes(IconFile().add(c.entry).bytes()), IconReader::ReadResult::Read);
        EXPECT_EQ(reader.itemText(0), c.item);
        EXPECT_EQ(reader.statusText(0), c.status);
    }
}

TEST(IconReader, ListsEntriesInDirectoryOrder)
{
    // The data blocks follow each other behind the directory: 6 + 3 * 16 = 54, 54 + 296 = 350, 350
    // + 2216 = 2566. The 296 bytes are 40 header, 64 palette, 16 * 8 colour and 16 * 4 mask bytes.
    const Bytes file = IconFile()
                           .add(bitmapEntry(BitmapData(16, 16, 4)))
                           .add(bitmapEntry(BitmapData(32, 32, 8)))
                           .add(bitmapEntry(BitmapData(48, 48, 32)))
                           .bytes();
    IconReader reader;
    ASSERT_EQ(reader.readBytes(file), IconReader::ReadResult::Read);
    ASSERT_EQ(reader.count(), 3);
    EXPECT_EQ(IconReaderProbe::iconDir(reader), std::optional<std::size_t>(6));
    EXPECT_THAT((std::vector{reader.itemText(0), reader.itemText(1), reader.itemText(2)}),
                ElementsAre("16x16 colors 4 bit", "32x32 colors 8 bit", "48x48 colors 32 bit"));
    // 54 = behind three directory entries; 296 and 2216 are the sizes of the
    // 4-bit and 8-bit entries' data.
    EXPECT_THAT((std::vector{reader.entry(0).offset, reader.entry(1).offset, reader.entry(2).offset}),
                ElementsAre(54u, 350u, 2566u));
    Picture pic;
    reader.decodeEntry(2, pic);
    EXPECT_EQ(pic.width(), 48);
    // Valid indices run from 0 to count() - 1; the first one past the end and a negative one both
    // throw.
    EXPECT_THROW(reader.entry(3), Error);
    EXPECT_THROW(reader.entry(-1), Error);
}

// The directory is read byte by byte: an entry straddling the end of IconBuf
// keeps its bytes inside and reads 0 for the rest; one wholly past reads all 0.
TEST(IconReader, DirectoryReachingPastTheBufferReadsZeros)
{
    // The directory would need 6 + 43947 * 16 = 703158 bytes, more than the buffer holds. Entry
    // 32766 ends at 524278 and is the last one wholly inside.
    const Bytes file(kBufEnd, 0xAB);  // count 0xABAB = 43947 entries
    IconReader reader;
    ASSERT_EQ(reader.readBytes(file), IconReader::ReadResult::Read);
    EXPECT_EQ(reader.count(), 43947);
    EXPECT_EQ(
        reader.statusText(32766),
        "Size: 171x171 ab Buf[-1414812757] Colors: 171 res 171 Planes: 43947 Bitcnt: 43947 len= -1414812757");
    // Starts at 524278, so 10 of its 16 bytes are inside, up to the low half of the length. That
    // half alone gives 0xABAB = 43947; the high half and the offset are 0.
    EXPECT_EQ(reader.statusText(32767),
              "Size: 171x171 ab Buf[0] Colors: 171 res 171 Planes: 43947 Bitcnt: 43947 len= 43947");
    EXPECT_EQ(reader.statusText(43946), "Size: 256x256 ab Buf[0] Colors: 0 res 0 Planes: 0 Bitcnt: 0 len= 0");
    EXPECT_EQ(reader.itemText(43946), "256x256 colors 0 bit");
}

// ---- Bitmap decoding ------------------------------------------------------

TEST(IconReaderDecode, ThirtyTwoBitColourMaskAndBottomUpRows)
{
    // The fourth byte of a pixel varies here from 0 to 0xFF and must not reach the result. Only
    // the mask makes a pixel white.
    const Bytes data = concat({bitmapHeader(32),
                               // colour rows, bottom row first: B G R A
                               {0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x40},
                               {0x01, 0x02, 0x03, 0x00, 0xAA, 0xBB, 0xCC, 0xFF},
                               // mask rows, bottom row first: bit 6 is column 1
                               {0x40, 0, 0, 0},
                               {0x00, 0, 0, 0}});
    const Picture pic = decodeOnly(IconFile().add(rawEntry(2, 2, 32, data)).bytes());
    ASSERT_EQ(pic.width(), 2);
    ASSERT_EQ(pic.height(), 2);
    // Top row: alpha 0 still shows its colour. Bottom row: red 0x30 in the low
    // byte, and white under the set mask bit whatever the colour bytes say.
    EXPECT_THAT(pic.pixels(), ElementsAre(0x00010203u, 0x00AABBCCu, 0x00102030u, W));
}

TEST(IconReaderDecode, MaskBitsRunFromBitSevenAcrossBytes)
{
    // Ten pixels need two mask bytes, padded to 4. 0x80 in the first byte is column 0, and 0x40 in
    // the second is column 8 + 1 = 9.
    const Bytes data = concat({bitmapHeader(32), Bytes(10 * 4), {0x80, 0x40, 0, 0}});
    const Picture pic = decodeOnly(IconFile().add(rawEntry(10, 1, 32, data)).bytes());
    EXPECT_THAT(pic.pixels(), ElementsAre(W, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, W));
}

TEST(IconReaderDecode, MaskRowLengthFollowsWidth)
{
    struct Case {
        int width;
        std::size_t maskRowBytes;
    };
    // A mask row takes (width + 31) / 32 * 4 bytes in integer division: 32 gives 4, 33 gives 8 and
    // 225 gives 256 / 32 * 4 = 32.
    for (const Case c : {Case{1, 4}, Case{32, 4}, Case{33, 8}, Case{64, 8}, Case{225, 32}, Case{255, 32}}) {
        SCOPED_TRACE(c.width);
        Bytes data = BitmapData(c.width, 2, 32).bytes();
        // First bit of the second mask row: column 0 of the top row.
        data.at(40 + static_cast<std::size_t>(c.width) * 2 * 4 + c.maskRowBytes) = 0x80;
        const Picture pic =
            decodeOnly(IconFile().add(rawEntry(static_cast<std::uint8_t>(c.width), 2, 32, data)).bytes());
        EXPECT_EQ(pic.pixel(0, 0), W);
        // With a wrong row length the set bit would land on another pixel or on none. The zeroed
        // colour bytes decode to black, so nothing else can be white.
        EXPECT_EQ(std::count(pic.pixels().begin(), pic.pixels().end(), W), 1);
    }
}

TEST(IconReaderDecode, PaletteEntryFiveComesFromOffsetSixty)
{
    // Palette entries take 4 bytes from offset 40 on: entry 5 is at 40 + 5 * 4 = 60, entry 255 at
    // 40 + 255 * 4 = 1060. The pixels start at 40 + 1024 = 1064.
    Bytes data = BitmapData(4, 1, 8).bytes();  // 40 + 1024 + 4 + 4 bytes
    data.at(60) = 0x11;                        // palette entry 5: blue, green, red, unused
    data.at(61) = 0x22;
    data.at(62) = 0x33;
    data.at(63) = 0x44;
    data.at(1060) = 0x01;  // palette entry 255
    data.at(1061) = 0x02;
    data.at(1062) = 0x03;
    data.at(1064) = 5;  // pixel indices
    data.at(1065) = 255;
    data.at(1066) = 0;
    data.at(1067) = 5;
    // 0x10 is bit 4, which is column 3 counted from bit 7. The pixel turns white although its
    // index 5 names a colour.
    data.at(1068) = 0x10;  // mask: column 3
    Entry e = rawEntry(4, 1, 8, data);
    e.colors = 2;  // names fewer colours; all 256 are read anyway
    const Picture pic = decodeOnly(IconFile().add(e).bytes());
    EXPECT_THAT(pic.pixels(), ElementsAre(0x00112233u, 0x00010203u, 0u, W));
}

// One bitmap and its expected pixels. The bit count appears twice, because directory and bitmap
// header may differ and the decoder has to choose between them.
struct LayoutCase {
    const char* name;
    std::uint16_t dirBits;
    std::uint16_t headerBits;
    std::uint8_t width;
    std::uint8_t height;
    Bytes afterHeader;             // palette, colour rows, mask rows
    std::vector<TColor> expected;  // top row first
};

TEST(IconReaderDecode, DepthsInBitmapLayout)
{
    // 256 entries of 4 bytes each, so entry 7 starts at 7 * 4 = 28. The entries left at 0 are
    // black.
    const Bytes palette8 = [] {
        Bytes p(1024);
        p[28] = 0x07;  // entry 7
        p[29] = 0x08;
        p[30] = 0x09;
        return p;
    }();
    const Bytes palette4 = [] {
        Bytes p(64);
        p[8] = 0x20;  // entry 2
        p[9] = 0x21;
        p[10] = 0x22;
        p[60] = 0xF0;  // entry 15
        p[61] = 0xF1;
        p[62] = 0xF2;
        return p;
    }();
    // If the padding were not skipped, the 7 at the end of the bottom row would become the first
    // pixel of the row above.
    const Bytes eightBitRows = concat({palette8,
                                       {7, 0, 7, 7},  // bottom row, padding byte 7
                                       {0, 7, 0, 7},
                                       {0x00, 0, 0, 0},
                                       {0x80, 0, 0, 0}});
    // Nine colour bytes are padded to 12. The filler 0xEE occurs in no expected pixel, so rows
    // taken as 9 bytes long would show up.
    const Bytes twentyFourBitRows =
        concat({{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE},
                {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0xEE, 0xEE, 0xEE},
                {0x40, 0, 0, 0},
                {0x00, 0, 0, 0}});
    // Expected pixels: top row first. Palette entries: p0 = 0x00010203, p1 = 0x000A0B0C (1 bit);
    // 2 = 0x00202122, 15 = 0x00F0F1F2 (4 bits); 7 = 0x00070809 (8 bits).
    // clang-format off
    const std::vector<LayoutCase> cases = {
        {"1 bit, width 5: 2 palette entries, rows of 4 bytes", 1, 1, 5, 2,
         concat({{1, 2, 3, 0, 0x0A, 0x0B, 0x0C, 0},
                 {0xA8, 0, 0, 0},  // bottom row 1 0 1 0 1
                 {0x60, 0, 0, 0},  // top row 0 1 1 0 0
                 {0x00, 0, 0, 0},
                 {0x08, 0, 0, 0}}),
         {0x00010203, 0x000A0B0C, 0x000A0B0C, 0x00010203, W,
          0x000A0B0C, 0x00010203, 0x000A0B0C, 0x00010203, 0x000A0B0C}},
        {"4 bits, width 3: 16 palette entries, high nibble first, rows padded", 4, 4, 3, 2,
         concat({palette4, {0x2F, 0x20, 0, 0}, {0xF0, 0x20, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
         {0x00F0F1F2, 0,          0x00202122,
          0x00202122, 0x00F0F1F2, 0x00202122}},
        {"8 bits, width 3: rows padded to 4 bytes, mask behind the padded rows", 8, 8, 3, 2, eightBitRows,
         {W,          0x00070809, 0,
          0x00070809, 0,          0x00070809}},
        {"24 bits: BGR triples, rows padded to 4 bytes", 24, 24, 3, 2, twentyFourBitRows,
         {0x00111213, 0x00212223, 0x00313233,
          0x00010203, W,          0x00070809}},
        {"directory bit count 0 takes the header's", 0, 24, 3, 2, twentyFourBitRows,
         {0x00111213, 0x00212223, 0x00313233,
          0x00010203, W,          0x00070809}},
        {"header's bit count ignored when the directory gives one", 8, 24, 3, 2, eightBitRows,
         {W,          0x00070809, 0,
          0x00070809, 0,          0x00070809}},
    };
    // clang-format on
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory bit count other than 0 decides, and the header's only replaces a 0. In the
        // last case 8 wins over 24; read as 24 bits, the palette bytes would be taken for colour
        // rows.
        const Bytes data = concat({bitmapHeader(c.headerBits), c.afterHeader});
        const Picture pic = decodeOnly(IconFile().add(rawEntry(c.width, c.height, c.dirBits, data)).bytes());
        ASSERT_EQ(pic.width(), c.width);
        ASSERT_EQ(pic.height(), c.height);
        EXPECT_THAT(pic.pixels(), ElementsAreArray(c.expected));
    }
}

TEST(IconReaderDecode, SizeByteZeroMeans256)
{
    BitmapData bitmap(256, 1, 32);
    // The colour bytes are given as blue, green, red, which makes 0x00405060. Column 200 is bit 7
    // of mask byte 25.
    bitmap.colour(255, 0, 0x40, 0x50, 0x60).transparent(200, 0);
    const Entry e = bitmapEntry(bitmap);
    // If the builder stored anything but 0 for a width of 256, the test would miss the case it is
    // for.
    ASSERT_EQ(e.width, 0);
    IconReader reader;
    ASSERT_EQ(reader.readBytes(IconFile().add(e).bytes()), IconReader::ReadResult::Read);
    EXPECT_EQ(reader.itemText(0), "256x1 colors 32 bit");
    Picture pic;
    reader.decodeEntry(0, pic);
    ASSERT_EQ(pic.width(), 256);
    ASSERT_EQ(pic.height(), 1);
    EXPECT_EQ(pic.pixel(255, 0), 0x00405060u);
    EXPECT_EQ(pic.pixel(200, 0), W);
    EXPECT_EQ(pic.pixel(0, 0), 0u);
}

// ---- PNG entries ----------------------------------------------------------

TEST(IconReaderDecode, PngEntryAtItsOwnSizeOverWhite)
{
    const Bytes png = smallRgbaPng();
    // Without a length the builder enters the real size of the PNG. With 0xFFFFFFFF the reader has
    // to make do with the bytes that are there and still give the same picture.
    for (const std::optional<std::uint32_t> length :
         {std::optional<std::uint32_t>{}, std::optional{0xFFFFFFFFu}}) {
        SCOPED_TRACE(length ? "length far past the file" : "exact length");
        // Size bytes of 0 would mean 256 x 256, but a PNG entry takes its size from the PNG, here
        // 3 x 2.
        Entry e = rawEntry(0, 0, 32, png);
        e.length = length;
        const Picture pic = decodeOnly(IconFile().add(e).bytes());
        ASSERT_EQ(pic.width(), 3);
        ASSERT_EQ(pic.height(), 2);
        EXPECT_THAT(pic.pixels(), ElementsAre(0x000000FFu, 0x0000FF00u, 0x00FF0000u, W, 0x00808080u, 0u));
    }
}

// ---- Reading files --------------------------------------------------------

class IconReaderFile : public ::testing::Test {
protected:
    // Writes the bytes into the test's own directory and returns the path. The view carries its
    // length, so zero bytes inside the icon do not end the content early.
    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir_.file(name);
        writeFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return path;
    }

    TempDir dir_;
};

TEST_F(IconReaderFile, ReadsUpToBufferSizeAndRefusesOneByteMore)
{
    // The 48 bytes are a header of 40, one 4-byte pixel and one mask row of 4. The marked last
    // byte shows that the read fills the buffer to its end.
    Bytes file = IconFile().add(rawEntry(1, 1, 32, Bytes(48))).bytes();
    file.resize(kBufEnd);
    file.back() = 0x5A;
    IconReader reader;
    ASSERT_EQ(reader.readFile(write("full.ico", file)), IconReader::ReadResult::Read);
    EXPECT_EQ(reader.count(), 1);
    EXPECT_EQ(IconReaderProbe::buffer(reader)[kBufEnd - 1], 0x5A);

    // The same reader is used again and still holds the good file. A refused file must leave no
    // entries and a zeroed buffer, not the earlier icon.
    file.push_back(0x5B);
    EXPECT_EQ(reader.readFile(write("over.ico", file)), IconReader::ReadResult::TooLarge);
    EXPECT_EQ(reader.count(), 0);
    const auto buf = IconReaderProbe::buffer(reader);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; }));

    EXPECT_EQ(reader.readBytes(file), IconReader::ReadResult::TooLarge);
}

TEST_F(IconReaderFile, ReadsFileOfThreeEntries)
{
    const Bytes file = IconFile()
                           .add(bitmapEntry(BitmapData(1, 1, 1)))
                           .add(bitmapEntry(BitmapData(2, 2, 24)))
                           .add(bitmapEntry(BitmapData(3, 3, 32).colour(0, 0, 0x10, 0x20, 0x30, 0x40)))
                           .bytes();
    IconReader reader;
    ASSERT_EQ(reader.readFile(write("three.ico", file)), IconReader::ReadResult::Read);
    EXPECT_EQ(reader.count(), 3);
    EXPECT_EQ(reader.itemText(2), "3x3 colors 32 bit");
    Picture pic;
    reader.decodeEntry(2, pic);
    // Row 0 of the builder is the top row of the picture, although the data is stored bottom up.
    EXPECT_EQ(pic.pixel(0, 0), 0x00102030u);
}

TEST_F(IconReaderFile, FailedFileStepsThrowInOutError)
{
    // A complete 6-byte header with type 1 and a count of 0. Reading it is no error: it gives the
    // result NoEntries instead of an exception.
    const std::string plain = write("plain.ico", {0, 0, 1, 0, 0, 0});
    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no such file", dir_.file("missing.ico"), "File not found"},
        {"a file used as a directory", plain + "/x.ico", "Invalid filename"},
        {"a directory", dir_.path().string(), "File access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IconReader reader;
        // Gives the reader an entry first, so that a count of 0 afterwards proves that the failed
        // read dropped it.
        ASSERT_EQ(reader.readBytes(IconFile().add(rawEntry(1, 1, 32, Bytes(50))).bytes()),
                  IconReader::ReadResult::Read);
        // ThrowsMessage calls the lambda itself, and StrEq requires the whole message to match.
        EXPECT_THAT([&] { reader.readFile(c.path); }, ThrowsMessage<EInOutError>(StrEq(c.message)));
        EXPECT_EQ(reader.count(), 0);
    }
    IconReader reader;
    EXPECT_EQ(reader.readFile(plain), IconReader::ReadResult::NoEntries);
}

}  // namespace
