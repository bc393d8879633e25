// Hostile input to the two readers of outside bytes: damaged pictures,
// headers that lie about their size, and icon directories with counts,
// offsets and sizes at their limits. Every case ends in a picture that keeps
// the reader's promises or in a clear message, and never in a large allocation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/icon_reader.h"
#include "support/bytes.h"
#include "support/case_names.h"
#include "support/hostile_files.h"
#include "support/icon_builder.h"
#include "support/icon_reader_probe.h"
#include "support/png_file.h"
#include "support/temp_files.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace {

using hostile::Bytes;

// Peak resident memory of this process so far. Each test runs in a process of
// its own, so the growth across one call is what that call allocated and touched.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

constexpr long kBoundedGrowthKiB = 64 * 1024;

bool allOpaque(const Picture& p)
{
    for (TColor c : p.pixels())
        if ((c >> 24) != 0) return false;
    return true;
}

bool allOf(const Picture& p, TColor colour)
{
    for (TColor c : p.pixels())
        if (c != colour) return false;
    return true;
}

}  // namespace

TEST(HostileDecode, UndamagedSourcesDecode)
{
    for (const hostile::SizedPicture& p : hostile::validPictures()) {
        SCOPED_TRACE(p.name);
        const Picture picture = decodePictureBytes(p.bytes, "sample");
        EXPECT_EQ(picture.width(), p.width);
        EXPECT_EQ(picture.height(), p.height);
    }
    EXPECT_EQ(decodePictureBytes(hostile::tiffWithStrips(16, 16, 16), "tiff").width(), 16);
}

TEST(HostileDecode, TruncatedAndBitFlippedPicturesDecodeOrFailWithAMessage)
{
    for (const hostile::NamedBytes& d : hostile::damagedPictures(60)) {
        SCOPED_TRACE(d.name);
        try {
            const Picture picture = decodePictureBytes(d.bytes, "damaged.pic");
            EXPECT_GE(picture.width(), 1);
            EXPECT_GE(picture.height(), 1);
            EXPECT_TRUE(allOpaque(picture));
        } catch (const EDecodeError& e) {
            EXPECT_THAT(e.what(), StartsWith("Cannot read picture file damaged.pic: "));
            EXPECT_GT(std::string(e.what()).size(),
                      std::string("Cannot read picture file damaged.pic: ").size());
        }
    }
}

TEST(HostileDecode, FilesThatHoldNoPicture)
{
    TempDir dir;
    const std::string empty = dir.file("empty.png");
    std::ofstream{empty};
    const std::string folder = dir.file("folder.png");
    ASSERT_TRUE(std::filesystem::create_directory(folder));

    EXPECT_THAT(
        [&] { DecodePictureFile(empty); },
        ::testing::ThrowsMessage<EDecodeError>(StartsWith("Cannot read picture file " + empty + ": ")));
    EXPECT_THAT([&] { DecodePictureFile(folder); },
                ::testing::ThrowsMessage<EFOpenError>(::testing::StrEq("Cannot open file " + folder)));
    EXPECT_THAT([&] { DecodePictureFile(dir.file("missing.png")); },
                ::testing::ThrowsMessage<EInOutError>(::testing::StrEq("File not found")));
    EXPECT_THROW(decodePictureBytes({}, "nothing"), EDecodeError);
}

struct LyingHeader {
    const char* name;
    std::function<Bytes()> bytes;
    // Refused with this in the message ("": any reason); nullptr: the reader may
    // also take the picture as its sane width and height say (16 x 16).
    const char* refusal;
    int saneHeight = 16;
};

// Memory that counts the reads made of it: a reader that asks for a few
// bytes at a time costs a system call each on a file.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(std::span<const std::uint8_t> bytes) : memory_(bytes) {}
    std::size_t readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const override
    {
        ++reads_;
        return memory_.readAt(pos, to, count);
    }
    std::uint64_t size() const override { return memory_.size(); }
    std::size_t reads() const { return reads_; }

private:
    MemorySource memory_;
    mutable std::size_t reads_ = 0;
};

constexpr std::size_t kBoundedReads = 1000;

PRINT_CASE_BY_NAME(LyingHeader);

class HostileHeader : public ::testing::TestWithParam<LyingHeader> {};

// Refused, or read at its true size, before anything like the claimed size is
// allocated: the process grows by far less than the picture the header claims,
// and the bytes are read in few pieces whatever the file holds.
TEST_P(HostileHeader, NeverAllocatesWhatTheHeaderClaims)
{
    const Bytes bytes = GetParam().bytes();
    (void)decodePictureBytes(hostile::validPictures()[1].bytes,
                             "warm-up");  // plugins loaded before measuring
    const long before = peakKiB();
    const CountingSource source(bytes);
    try {
        const Picture picture = readAllRows(*openPictureDecoder(source, "liar"));
        EXPECT_EQ(GetParam().refusal, nullptr)
            << "decoded as " << picture.width() << " x " << picture.height();
        EXPECT_EQ(picture.width(), 16);
        EXPECT_EQ(picture.height(), GetParam().saneHeight);
    } catch (const EDecodeError& e) {
        EXPECT_THAT(e.what(), StartsWith("Cannot read picture file liar: "));
        if (GetParam().refusal != nullptr) {
            EXPECT_THAT(e.what(), HasSubstr(GetParam().refusal));
        }
    }
    EXPECT_LT(peakKiB() - before, kBoundedGrowthKiB);
    EXPECT_LT(source.reads(), kBoundedReads);
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, HostileHeader,
    ::testing::Values(
        LyingHeader{"PngOf100000x100000", [] { return hostile::pngClaiming(100000, 100000); },
                    "Picture too large: 100000 x 100000 pixels exceed the decoding limit of 512 MiB"},
        LyingHeader{"PngOf20000x20000", [] { return hostile::pngClaiming(20000, 20000); },
                    "Picture too large"},
        LyingHeader{"PngOneByTwoBillion", [] { return hostile::pngClaiming(1, 0x7FFFFFFF); }, ""},
        LyingHeader{"TiffOfAbsurdHeight", [] { return hostile::tiffWithStrips(16, 0x7FFFFFFF, 0x7FFFFFFF); },
                    ""},
        LyingHeader{"TiffWithABillionStrips", [] { return hostile::tiffWithStrips(16, 16, 0x40000000); },
                    nullptr},
        LyingHeader{"TiffWithMoreStripsThanRows", [] { return hostile::tiffWithStrips(16, 16, 0x10000); },
                    nullptr},
        // 1 MB of them: a million reads of a few bytes without a buffer.
        LyingHeader{"GifWith200000Comments", [] { return hostile::gifWithComments(200000); }, nullptr, 8}),
    caseName);

// ---- icon reader -------------------------------------------------------

namespace {

using icon_builder::IconFile;
using testpics::setLe16;
using testpics::setLe32;

// A file the reader refuses: the beep in the window.
struct RefusedIcon {
    const char* name;
    std::function<Bytes()> bytes;
    IconReader::ReadResult result;
};

struct PixelCheck {
    int x;
    int y;
    TColor colour;
};

// A file the reader takes, and what it must show and decode for entry `index`
// (-1: the last, the one the window decodes first).
struct HostileIcon {
    const char* name;
    std::function<Bytes()> bytes;
    int count;
    int index;
    std::string itemText;
    std::string statusText;
    int width;
    int height;
    std::optional<TColor> every;  // every pixel has this colour
    std::vector<PixelCheck> checks;
};

// One 32-bit 2 x 2 entry right behind the directory.
Bytes oneSmallEntry()
{
    icon_builder::BitmapData d(2, 2, 32);
    d.colour(0, 0, 1, 2, 3);
    return IconFile().add(icon_builder::bitmapEntry(d)).bytes();
}

// The same with another count in the header.
Bytes oneSmallEntryCounting(std::uint16_t count)
{
    Bytes b = oneSmallEntry();
    setLe16(b, 4, count);
    return b;
}

// A file of one entry with the given directory fields; offset and length
// default to where the data are and their size.
Bytes oneEntry(std::uint8_t w, std::uint8_t h, std::uint16_t bits, Bytes data,
               std::optional<std::uint32_t> offset = std::nullopt,
               std::optional<std::uint32_t> length = std::nullopt)
{
    icon_builder::Entry e = icon_builder::rawEntry(w, h, bits, std::move(data));
    e.offset = offset;
    e.length = length;
    return IconFile().add(e).bytes();
}

// One directory entry with the given fields, the file padded to `size` bytes of `fill`.
Bytes directoryOnly(std::uint8_t w, std::uint8_t h, std::uint16_t bits, std::uint32_t length,
                    std::uint32_t offset, std::size_t size = 22, std::uint8_t fill = 0)
{
    Bytes b(size, fill);
    setLe16(b, 0, 0);
    setLe16(b, 2, 1);
    setLe16(b, 4, 1);
    b[6] = w;
    b[7] = h;
    b[8] = 0;
    b[9] = 0;
    setLe16(b, 10, 1);
    setLe16(b, 12, bits);
    setLe32(b, 14, length);
    setLe32(b, 18, offset);
    return b;
}

// An IconBuf-sized file whose one entry (length 0x10000) lies at `offset`,
// with `fill` from offset + 40 to the end of the file.
Bytes entryNearBufferEnd(std::uint8_t w, std::uint8_t h, std::uint16_t bits, std::uint32_t offset,
                         std::uint8_t fill)
{
    Bytes file = oneEntry(w, h, bits, {}, offset, 0x10000);
    file.resize(kIconBufSize);
    std::fill(file.begin() + offset + 40, file.end(), fill);
    return file;
}

// A 3 x 2 picture as PNG data.
Bytes smallPng()
{
    return testpics::pngFile(testpics::sixColours());
}

PRINT_CASE_BY_NAME(RefusedIcon);
PRINT_CASE_BY_NAME(HostileIcon);

}  // namespace

class RefusedIconFile : public ::testing::TestWithParam<RefusedIcon> {};

TEST_P(RefusedIconFile, IsRefusedWithNoEntries)
{
    IconReader reader;
    ASSERT_EQ(reader.readBytes(oneSmallEntry()), IconReader::ReadResult::Read);
    const Bytes bytes = GetParam().bytes();
    EXPECT_EQ(reader.readBytes(bytes), GetParam().result);
    EXPECT_EQ(reader.count(), 0);
    EXPECT_THROW((void)reader.entry(0), Error);
    // A refused large file leaves IconBuf all 0; a count of 0 leaves the file
    // in it, zeros behind.
    // IconDir goes with the entries: none is left pointing into the zeros or
    // into a file of no entries.
    EXPECT_EQ(IconReaderProbe::iconDir(reader), std::nullopt);
    const auto buffer = IconReaderProbe::buffer(reader);
    const std::size_t kept = GetParam().result == IconReader::ReadResult::TooLarge ? 0 : bytes.size();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept), buffer.begin()));
    EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(kept), buffer.end(), 0),
              static_cast<std::ptrdiff_t>(kIconBufSize - kept));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedIconFile,
    ::testing::Values(RefusedIcon{"EmptyFile", [] { return Bytes{}; }, IconReader::ReadResult::NoEntries},
                      RefusedIcon{"ThreeBytes",
                                  [] {
                                      return Bytes{0, 0, 1};
                                  },
                                  IconReader::ReadResult::NoEntries},
                      RefusedIcon{"FourBytes",
                                  [] {
                                      return Bytes{0, 0, 1, 0};
                                  },
                                  IconReader::ReadResult::NoEntries},
                      RefusedIcon{"CountZeroBeforeAnEntry", [] { return oneSmallEntryCounting(0); },
                                  IconReader::ReadResult::NoEntries},
                      RefusedIcon{"OneByteMoreThanIconBuf",
                                  [] {
                                      Bytes b = oneSmallEntry();
                                      b.resize(kIconBufSize + 1, 0x55);
                                      return b;
                                  },
                                  IconReader::ReadResult::TooLarge}),
    caseName);

class HostileIconFile : public ::testing::TestWithParam<HostileIcon> {};

// Every byte outside IconBuf reads as 0 and nothing is read outside it (the
// sanitizer build checks every read); what the file claims is never allocated.
TEST_P(HostileIconFile, EndsInItsDocumentedState)
{
    const HostileIcon& c = GetParam();
    const Bytes bytes = c.bytes();
    IconReader reader;
    const long before = peakKiB();
    ASSERT_EQ(reader.readBytes(bytes), IconReader::ReadResult::Read);
    ASSERT_EQ(reader.count(), c.count);
    const int index = c.index < 0 ? c.count - 1 : c.index;
    EXPECT_EQ(reader.itemText(index), c.itemText);
    EXPECT_EQ(reader.statusText(index), c.statusText);
    Picture picture(3, 3, 0x00ABCDEF);  // leftovers that the decoding must replace
    reader.decodeEntry(index, picture);
    ASSERT_EQ(picture.width(), c.width);
    ASSERT_EQ(picture.height(), c.height);
    if (c.every) {
        EXPECT_TRUE(allOf(picture, *c.every));
    }
    for (const PixelCheck& p : c.checks) EXPECT_EQ(picture.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_LT(peakKiB() - before, kBoundedGrowthKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HostileIconFile,
    ::testing::Values(
        HostileIcon{"ExactlyIconBuf",
                    [] {
                        Bytes b = oneSmallEntry();
                        b.resize(kIconBufSize, 0x55);
                        return b;
                    },
                    1,
                    -1,
                    "2x2 colors 32 bit",
                    "Size: 2x2 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 64",
                    2,
                    2,
                    {},
                    {{0, 0, 0x010203u}}},
        // Entries past the file read as zeros: 256 x 256, and a bit count of 0
        // takes the header's at 0 + 14, which is entry 0's length (64): not drawn.
        // The last entry lies past IconBuf, entry 100 inside it.
        HostileIcon{"Count65535WithOneEntry",
                    [] { return oneSmallEntryCounting(0xFFFF); },
                    65535,
                    -1,
                    "256x256 colors 0 bit",
                    "Size: 256x256 ab Buf[0] Colors: 0 res 0 Planes: 0 Bitcnt: 0 len= 0",
                    256,
                    256,
                    kWhite,
                    {}},
        HostileIcon{"Count65535EntryPastTheFileInsideIconBuf",
                    [] { return oneSmallEntryCounting(0xFFFF); },
                    65535,
                    100,
                    "256x256 colors 0 bit",
                    "Size: 256x256 ab Buf[0] Colors: 0 res 0 Planes: 0 Bitcnt: 0 len= 0",
                    256,
                    256,
                    kWhite,
                    {}},
        // Entry 32767 starts 10 bytes before the end of IconBuf: its offset and
        // the upper half of its length lie outside and read as 0.
        HostileIcon{"EntryAcrossTheEndOfIconBuf",
                    [] {
                        Bytes b(kIconBufSize, 2);
                        setLe16(b, 4, 0x8000);
                        return b;
                    },
                    32768,
                    -1,
                    "2x2 colors 514 bit",
                    "Size: 2x2 ab Buf[0] Colors: 2 res 2 Planes: 514 Bitcnt: 514 len= 514",
                    2,
                    2,
                    kWhite,
                    {}},
        HostileIcon{"OffsetPastTheFile",
                    [] { return oneEntry(2, 2, 32, {}, 1000); },
                    1,
                    -1,
                    "2x2 colors 32 bit",
                    "Size: 2x2 ab Buf[1000] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 0",
                    2,
                    2,
                    0u,
                    {}},
        HostileIcon{"OffsetAndLengthAtTheTop",
                    [] { return directoryOnly(4, 4, 32, 0xFFFFFFFF, 0xFFFFFFFF); },
                    1,
                    -1,
                    "4x4 colors 32 bit",
                    "Size: 4x4 ab Buf[-1] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= -1",
                    4,
                    4,
                    0u,
                    {}},
        HostileIcon{"Offset0xFFFFFFF0At255x255",
                    [] { return oneEntry(255, 255, 32, {}, 0xFFFFFFF0u); },
                    1,
                    -1,
                    "255x255 colors 32 bit",
                    "Size: 255x255 ab Buf[-16] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 0",
                    255,
                    255,
                    0u,
                    {}},
        // 256 x 256 at 32 bits, 100 bytes before the end of a file of 0xFF:
        // 15 pixels of real data, then zeros; the mask lies outside and is 0.
        HostileIcon{"DataRunningOutOfIconBuf",
                    [] { return directoryOnly(0, 0, 32, 0x40000, kIconBufSize - 100, kIconBufSize, 0xFF); },
                    1,
                    -1,
                    "256x256 colors 32 bit",
                    "Size: 256x256 ab Buf[524188] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 262144",
                    256,
                    256,
                    {},
                    {{0, 255, kWhite}, {14, 255, kWhite}, {15, 255, 0u}, {0, 0, 0u}}},
        // A pixel of 4 bytes across the end of IconBuf keeps the bytes inside.
        HostileIcon{
            "PixelAcrossTheEndOfIconBuf",
            [] { return entryNearBufferEnd(255, 255, 32, kIconBufSize - 50, 0xFF); },
            1,
            -1,
            "255x255 colors 32 bit",
            "Size: 255x255 ab Buf[524238] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 65536",
            255,
            255,
            {},
            {{0, 254, 0x00FFFFFF}, {1, 254, 0x00FFFFFF}, {2, 254, 0x00FFFF00}, {3, 254, 0}, {254, 0, 0}}},
        HostileIcon{"Side256NearTheEndOfIconBuf",
                    [] { return entryNearBufferEnd(0, 0, 32, kIconBufSize - 50, 0xFF); },
                    1,
                    -1,
                    "256x256 colors 32 bit",
                    "Size: 256x256 ab Buf[524238] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 65536",
                    256,
                    256,
                    {},
                    {{0, 255, 0x00FFFFFF}, {2, 255, 0x00FFFF00}, {3, 255, 0}, {255, 0, 0}}},
        HostileIcon{"PaletteAcrossAndPixelsPastTheEndOfIconBuf",
                    [] { return entryNearBufferEnd(255, 255, 8, kIconBufSize - 1000, 0x33); },
                    1,
                    -1,
                    "255x255 colors 8 bit",
                    "Size: 255x255 ab Buf[523288] Colors: 0 res 0 Planes: 1 Bitcnt: 8 len= 65536",
                    255,
                    255,
                    0x00333333u,
                    {}},
        HostileIcon{"HeaderDepthOutsideIconBuf",
                    [] { return directoryOnly(3, 3, 0, 0, 0xFFFFFFF0); },
                    1,
                    -1,
                    "3x3 colors 0 bit",
                    "Size: 3x3 ab Buf[-16] Colors: 0 res 0 Planes: 1 Bitcnt: 0 len= 0",
                    3,
                    3,
                    kWhite,
                    {}},
        // 0xFFFFFFFF + 14 must not wrap round to byte 13 of the file.
        HostileIcon{"HeaderDepthAtTheTopOfTheOffsets",
                    [] { return oneEntry(4, 4, 0, {}, 0xFFFFFFFFu); },
                    1,
                    -1,
                    "4x4 colors 0 bit",
                    "Size: 4x4 ab Buf[-1] Colors: 0 res 0 Planes: 1 Bitcnt: 0 len= 0",
                    4,
                    4,
                    kWhite,
                    {}},
        HostileIcon{
            "BitCount0InDirectoryAndHeader",
            [] {
                return oneEntry(3, 2, 0, testpics::concat({icon_builder::bitmapHeader(0), Bytes(200, 0x12)}));
            },
            1,
            -1,
            "3x2 colors 0 bit",
            "Size: 3x2 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 0 len= 240",
            3,
            2,
            kWhite,
            {}},
        HostileIcon{"BitCount2",
                    [] { return oneEntry(3, 2, 2, Bytes(200, 0x12)); },
                    1,
                    -1,
                    "3x2 colors 2 bit",
                    "Size: 3x2 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 2 len= 200",
                    3,
                    2,
                    kWhite,
                    {}},
        HostileIcon{"BitCount16",
                    [] { return oneEntry(3, 2, 16, Bytes(200, 0x12)); },
                    1,
                    -1,
                    "3x2 colors 16 bit",
                    "Size: 3x2 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 16 len= 200",
                    3,
                    2,
                    kWhite,
                    {}},
        HostileIcon{"BitCount65535",
                    [] { return directoryOnly(5, 1, 0xFFFF, 100, 22, 200, 0x33); },
                    1,
                    -1,
                    "5x1 colors 65535 bit",
                    "Size: 5x1 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 65535 len= 100",
                    5,
                    1,
                    kWhite,
                    {}},
        // PNG data cut short, its length running past the end of the file.
        HostileIcon{"PngEntryCutShort",
                    [] {
                        const Bytes png = smallPng();
                        return oneEntry(5, 4, 32, hostile::truncated(png, png.size() / 2), std::nullopt,
                                        0x1000);
                    },
                    1,
                    -1,
                    "5x4 colors 32 bit",
                    "Size: 5x4 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 4096",
                    5,
                    4,
                    kWhite,
                    {}},
        HostileIcon{"PngEntryCutByTheEndOfTheFile",
                    [] {
                        const Bytes png = testpics::pngFile(hostile::samplePicture());
                        return oneEntry(16, 16, 32, hostile::truncated(png, png.size() / 2), std::nullopt,
                                        0x7FFFFFFF);
                    },
                    1,
                    -1,
                    "16x16 colors 32 bit",
                    "Size: 16x16 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 2147483647",
                    16,
                    16,
                    kWhite,
                    {}},
        HostileIcon{"PngSignatureWithOffsetAndLengthPast2To32",
                    [] {
                        const Bytes signatureOnly = testpics::concat(
                            {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Bytes(30, 0x12)});
                        return oneEntry(7, 3, 32, signatureOnly, std::nullopt, 0xFFFFFFF0u);
                    },
                    1,
                    -1,
                    "7x3 colors 32 bit",
                    "Size: 7x3 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= -16",
                    7,
                    3,
                    kWhite,
                    {}},
        HostileIcon{"PngEntryOfLength0",
                    [] { return oneEntry(7, 3, 32, smallPng(), std::nullopt, 0); },
                    1,
                    -1,
                    "7x3 colors 32 bit",
                    "Size: 7x3 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 0",
                    7,
                    3,
                    kWhite,
                    {}},
        HostileIcon{"PngEntryClaiming100000x100000",
                    [] {
                        const Bytes png = hostile::pngClaiming(100000, 100000);
                        return oneEntry(16, 16, 32, png, std::nullopt,
                                        static_cast<std::uint32_t>(png.size()));
                    },
                    1,
                    -1,
                    "16x16 colors 32 bit",
                    "Size: 16x16 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 83",
                    16,
                    16,
                    kWhite,
                    {}}),
    caseName);

TEST(HostileIconFile, DamagedIconsNeverReadOutsideTheirBuffer)
{
    // The sample icon and bit flips of it: every entry's texts and decoding
    // must come back (the sanitizer build checks every read).
    icon_builder::BitmapData eight(8, 4, 8);
    icon_builder::BitmapData four(7, 3, 4);
    const Bytes icon = IconFile()
                           .add(icon_builder::bitmapEntry(eight))
                           .add(icon_builder::bitmapEntry(four))
                           .add(icon_builder::bitmapEntry(icon_builder::BitmapData(3, 3, 24)))
                           .bytes();
    std::mt19937 rng(7);
    IconReader reader;
    for (int i = 0; i < 300; ++i) {
        const Bytes damaged = hostile::bitFlipped(icon, 1 + i % 8, rng);
        if (reader.readBytes(damaged) != IconReader::ReadResult::Read) continue;
        for (int e = 0; e < std::min(reader.count(), 4); ++e) {
            Picture picture;
            reader.decodeEntry(e, picture);
            ASSERT_TRUE(allOpaque(picture)) << "flip " << i << " entry " << e;
        }
    }
}

TEST(HostileIconFile, FifoWithNoWriterReadsAsAnEmptyFile)
{
    // Opening it blocking would wait for a writer for ever.
    TempDir dir;
    const std::string fifo = dir.file("pipe.ico");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    IconReader reader;
    EXPECT_EQ(reader.readFile(fifo), IconReader::ReadResult::NoEntries);
}

TEST(HostilePictureFile, FifoWithNoWriterIsNoPicture)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THAT([&] { DecodePictureFile(fifo); },
                ThrowsMessage<EDecodeError>(HasSubstr("Unsupported image format")));
}
