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
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "core/icon_builder.h"
#include "core/temp_files.h"
#include "fuzz/hostile_files.h"
#include "input/decode.h"
#include "input/icon_reader.h"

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
    for (const hostile::NamedBytes& p : hostile::validPictures()) {
        SCOPED_TRACE(p.name);
        const Picture picture = decodePictureBytes(p.bytes, "sample");
        EXPECT_EQ(picture.width(), p.name == "GIF" ? 16 : 24);
        EXPECT_EQ(picture.height(), p.name == "GIF" ? 8 : 16);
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
};

// Test lists show the case's name rather than the bytes of the struct.
void PrintTo(const LyingHeader& c, std::ostream* os)
{
    *os << c.name;
}

class HostileHeader : public ::testing::TestWithParam<LyingHeader> {};

// Refused, or read at its true size, before anything like the claimed size is
// allocated: the process grows by far less than the picture the header claims.
TEST_P(HostileHeader, NeverAllocatesWhatTheHeaderClaims)
{
    const Bytes bytes = GetParam().bytes();
    (void)decodePictureBytes(hostile::validPictures()[1].bytes,
                             "warm-up");  // plugins loaded before measuring
    const long before = peakKiB();
    try {
        const Picture picture = decodePictureBytes(bytes, "liar");
        EXPECT_EQ(GetParam().refusal, nullptr)
            << "decoded as " << picture.width() << " x " << picture.height();
        EXPECT_EQ(picture.width(), 16);
        EXPECT_EQ(picture.height(), 16);
    } catch (const EDecodeError& e) {
        EXPECT_THAT(e.what(), StartsWith("Cannot read picture file liar: "));
        if (GetParam().refusal != nullptr) {
            EXPECT_THAT(e.what(), HasSubstr(GetParam().refusal));
        }
    }
    EXPECT_LT(peakKiB() - before, kBoundedGrowthKiB);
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
                    nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- icon reader -------------------------------------------------------

namespace {

using icon_builder::IconFile;
using icon_builder::putU16;
using icon_builder::putU32;

// A file the reader refuses: the beep in the window.
struct RefusedIcon {
    const char* name;
    std::function<Bytes()> bytes;
    IconReader::ReadResult result;
};

// A file the reader takes; the last entry (the one the window decodes first) is checked.
struct HostileIcon {
    const char* name;
    std::function<Bytes()> bytes;
    int count;
    std::string itemText;
    std::string statusText;
    int width;
    int height;
    std::function<void(const Picture&)> pixels;
};

// One 32-bit 2 x 2 entry right behind the directory.
Bytes oneSmallEntry()
{
    icon_builder::BitmapData d(2, 2, 32);
    d.colour(0, 0, 1, 2, 3);
    return IconFile().add(icon_builder::bitmapEntry(d)).bytes();
}

// One directory entry with the given fields, the file padded to `size` bytes of `fill`.
Bytes directoryOnly(std::uint8_t w, std::uint8_t h, std::uint16_t bits, std::uint32_t length,
                    std::uint32_t offset, std::size_t size = 22, std::uint8_t fill = 0)
{
    Bytes b(size, fill);
    putU16(b, 0, 0);
    putU16(b, 2, 1);
    putU16(b, 4, 1);
    b[6] = w;
    b[7] = h;
    b[8] = 0;
    b[9] = 0;
    putU16(b, 10, 1);
    putU16(b, 12, bits);
    putU32(b, 14, length);
    putU32(b, 18, offset);
    return b;
}

// A 16 x 16 PNG-form entry whose data are `png`, with length and offset as stored.
Bytes pngEntry(const Bytes& png, std::uint32_t length)
{
    icon_builder::Entry e;
    e.width = 16;
    e.height = 16;
    e.bitCount = 32;
    e.data = png;
    e.length = length;
    return IconFile().add(e).bytes();
}

void PrintTo(const RefusedIcon& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const HostileIcon& c, std::ostream* os)
{
    *os << c.name;
}

const auto allWhite = [](const Picture& p) { EXPECT_TRUE(allOf(p, kWhite)); };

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
    // A refused large file leaves IconBuf all 0; a count of 0 leaves the file in it.
    const auto buffer = reader.buffer();
    if (GetParam().result == IconReader::ReadResult::TooLarge) {
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<std::ptrdiff_t>(kIconBufSize));
    } else {
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, RefusedIconFile,
                         ::testing::Values(RefusedIcon{"EmptyFile", [] { return Bytes{}; },
                                                       IconReader::ReadResult::NoEntries},
                                           RefusedIcon{"FourBytes",
                                                       [] {
                                                           return Bytes{0, 0, 1, 0};
                                                       },
                                                       IconReader::ReadResult::NoEntries},
                                           RefusedIcon{"CountZeroBeforeAnEntry",
                                                       [] {
                                                           Bytes b = oneSmallEntry();
                                                           putU16(b, 4, 0);
                                                           return b;
                                                       },
                                                       IconReader::ReadResult::NoEntries},
                                           RefusedIcon{"OneByteMoreThanIconBuf",
                                                       [] {
                                                           Bytes b = oneSmallEntry();
                                                           b.resize(kIconBufSize + 1, 0x55);
                                                           return b;
                                                       },
                                                       IconReader::ReadResult::TooLarge}),
                         [](const auto& row) { return std::string(row.param.name); });

class HostileIconFile : public ::testing::TestWithParam<HostileIcon> {};

TEST_P(HostileIconFile, EndsInItsDocumentedState)
{
    const HostileIcon& c = GetParam();
    const Bytes bytes = c.bytes();
    IconReader reader;
    const long before = peakKiB();
    ASSERT_EQ(reader.readBytes(bytes), IconReader::ReadResult::Read);
    ASSERT_EQ(reader.count(), c.count);
    const int last = c.count - 1;
    EXPECT_EQ(reader.itemText(last), c.itemText);
    EXPECT_EQ(reader.statusText(last), c.statusText);
    Picture picture;
    reader.decodeEntry(last, picture);
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    c.pixels(picture);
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
                    1, "2x2 colors 32 bit",
                    "Size: 2x2 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 64", 2, 2,
                    [](const Picture& p) { EXPECT_EQ(p.pixel(0, 0), 0x010203u); }},
        // Entries past the file read as zeros: 256 x 256, and a bit count of 0
        // takes the header's at 0 + 14, which is entry 0's length (64): not drawn.
        HostileIcon{"Count65535WithOneEntry",
                    [] {
                        Bytes b = oneSmallEntry();
                        putU16(b, 4, 0xFFFF);
                        return b;
                    },
                    65535, "256x256 colors 0 bit",
                    "Size: 256x256 ab Buf[0] Colors: 0 res 0 Planes: 0 Bitcnt: 0 len= 0", 256, 256, allWhite},
        // Entry 32767 starts 10 bytes before the end of IconBuf: its offset and
        // the upper half of its length lie outside and read as 0.
        HostileIcon{"EntryAcrossTheEndOfIconBuf",
                    [] {
                        Bytes b(kIconBufSize, 2);
                        putU16(b, 4, 0x8000);
                        return b;
                    },
                    32768, "2x2 colors 514 bit",
                    "Size: 2x2 ab Buf[0] Colors: 2 res 2 Planes: 514 Bitcnt: 514 len= 514", 2, 2, allWhite},
        HostileIcon{"OffsetAndLengthAtTheTop", [] { return directoryOnly(4, 4, 32, 0xFFFFFFFF, 0xFFFFFFFF); },
                    1, "4x4 colors 32 bit",
                    "Size: 4x4 ab Buf[-1] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= -1", 4, 4,
                    [](const Picture& p) { EXPECT_TRUE(allOf(p, 0)); }},
        // 256 x 256 at 32 bits, 100 bytes before the end of a file of 0xFF:
        // 15 pixels of real data, then zeros; the mask lies outside and is 0.
        HostileIcon{"DataRunningOutOfIconBuf",
                    [] { return directoryOnly(0, 0, 32, 0x40000, kIconBufSize - 100, kIconBufSize, 0xFF); },
                    1, "256x256 colors 32 bit",
                    "Size: 256x256 ab Buf[524188] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 262144", 256, 256,
                    [](const Picture& p) {
                        EXPECT_EQ(p.pixel(0, 255), kWhite);
                        EXPECT_EQ(p.pixel(14, 255), kWhite);
                        EXPECT_EQ(p.pixel(15, 255), 0u);
                        EXPECT_EQ(p.pixel(0, 0), 0u);
                    }},
        HostileIcon{"HeaderDepthOutsideIconBuf", [] { return directoryOnly(3, 3, 0, 0, 0xFFFFFFF0); }, 1,
                    "3x3 colors 0 bit", "Size: 3x3 ab Buf[-16] Colors: 0 res 0 Planes: 1 Bitcnt: 0 len= 0", 3,
                    3, allWhite},
        HostileIcon{"BitCount65535", [] { return directoryOnly(5, 1, 0xFFFF, 100, 22, 200, 0x33); }, 1,
                    "5x1 colors 65535 bit",
                    "Size: 5x1 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 65535 len= 100", 5, 1, allWhite},
        HostileIcon{"PngEntryCutByTheEndOfTheFile",
                    [] {
                        const Bytes png = testpics::pngFile(hostile::samplePicture());
                        return pngEntry(hostile::truncated(png, png.size() / 2), 0x7FFFFFFF);
                    },
                    1, "16x16 colors 32 bit",
                    "Size: 16x16 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 2147483647", 16, 16,
                    allWhite},
        HostileIcon{"PngEntryClaiming100000x100000",
                    [] {
                        const Bytes png = hostile::pngClaiming(100000, 100000);
                        return pngEntry(png, static_cast<std::uint32_t>(png.size()));
                    },
                    1, "16x16 colors 32 bit",
                    "Size: 16x16 ab Buf[22] Colors: 0 res 0 Planes: 1 Bitcnt: 32 len= 83", 16, 16, allWhite}),
    [](const auto& row) { return std::string(row.param.name); });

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
