// The JPEG decoder: colours as Qt showed them (CMYK by Qt's rule), the
// fitted path's skipping against reading every row, damaged data refused with
// the row where it ends, the same on both paths, and the bounds on size and
// scans.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "input/decode.h"
#include "support/case_names.h"
#include "support/decode_paths.h"
#include "support/jpeg_file.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

using namespace testpics;

constexpr char kName[] = "t.jpg";

// Side by side blocks of 8 x 8 pixels, each of one colour (8-bit RGBA, or C, M, Y, K).
// A flat block at quality 100 decodes to exactly its colour.
TestImage blocks(const std::vector<std::array<std::uint8_t, 4>>& colours)
{
    TestImage image{8 * static_cast<int>(colours.size()), 8, {}};
    for (int y = 0; y < 8; ++y)
        for (const auto& c : colours)
            for (int x = 0; x < 8; ++x)
                for (std::uint8_t v : c) image.rgba.push_back(static_cast<std::uint16_t>(v * 257));
    return image;
}

// Where marker FF `code` first stands at or after `from`.
std::size_t markerAt(const Bytes& jpeg, std::uint8_t code, std::size_t from = 2)
{
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    ADD_FAILURE() << "no marker FF " << std::hex << int{code};
    return jpeg.size();
}

// Where the entropy-coded data of the first scan begins.
std::size_t scanDataAt(const Bytes& jpeg)
{
    const std::size_t sos = markerAt(jpeg, 0xDA);
    return sos + 2 + static_cast<std::size_t>(jpeg[sos + 2] << 8 | jpeg[sos + 3]);
}

// ---- colours --------------------------------------------------------------

TEST(JpegColours, FlatColoursDecodeToLibjpegsValues)
{
    // The values Qt showed for the same files.
    JpegLayout grey;
    grey.colour = JpegColour::Grey;
    grey.quality = 100;
    grey.hSampling = grey.vSampling = 1;
    const Picture levels =
        fullPath(jpegFile(blocks({{55, 55, 55, 255}, {200, 200, 200, 255}}), grey), kName).picture;
    EXPECT_EQ(levels.pixel(3, 3), 0x373737u);
    EXPECT_EQ(levels.pixel(12, 5), 0xC8C8C8u);

    JpegLayout rgb = grey;
    rgb.colour = JpegColour::Rgb;
    const Picture stored =
        fullPath(jpegFile(blocks({{30, 120, 220, 255}, {1, 2, 3, 255}}), rgb), kName).picture;
    EXPECT_EQ(stored.pixel(4, 4), 0xDC781Eu);
    EXPECT_EQ(stored.pixel(12, 4), 0x030201u);

    // 4:2:0 at quality 90 shifts the colour a little, always the same way.
    TestImage flat{16, 16, {}};
    for (int i = 0; i < 16 * 16; ++i)
        flat.rgba.insert(flat.rgba.end(), {30 * 257, 120 * 257, 220 * 257, 0xFFFF});
    const Picture p = fullPath(jpegFile(flat, {}), kName).picture;
    EXPECT_THAT(p.pixels(), ::testing::Each(0xDB771Eu));
}

TEST(JpegColours, CmykIsInkTimesBlackOver255Truncated)
{
    // Stored inverted as Adobe programs store it: 255 is no ink. The colour is
    // K C / 255 per channel, truncated, as Qt shows it: 51 x 128 / 255 = 25.6 gives 25.
    const TestImage cmyk = blocks({{200, 77, 254, 200}, {255, 10, 128, 51}, {0, 255, 100, 255}});
    JpegLayout layout;
    layout.colour = JpegColour::Cmyk;
    layout.quality = 100;
    layout.hSampling = layout.vSampling = 1;
    const Picture p = fullPath(jpegFile(cmyk, layout), kName).picture;
    ASSERT_EQ(p.width(), 24);
    EXPECT_THAT((std::vector<TColor>{p.pixel(3, 3), p.pixel(11, 3), p.pixel(19, 3)}),
                ElementsAre(0xC73C9Cu, 0x190233u, 0x64FF00u));

    // YCCK goes through YCbCr on the way, which moves the third block by one.
    layout.colour = JpegColour::Ycck;
    const Picture q = fullPath(jpegFile(cmyk, layout), kName).picture;
    EXPECT_THAT((std::vector<TColor>{q.pixel(3, 3), q.pixel(11, 3), q.pixel(19, 3)}),
                ElementsAre(0xC73C9Cu, 0x190233u, 0x65FF00u));
}

TEST(JpegColours, TwoComponentFileIsRefused)
{
    // Neither colour nor grey; Qt refuses it too. Sampled 1 x 1 as grey, then the
    // component count in SOF raised to 2 with a second component that SOS never codes.
    JpegLayout layout;
    layout.colour = JpegColour::Grey;
    Bytes jpeg = jpegFile(blocks({{9, 9, 9, 255}}), layout);
    const std::size_t sof = markerAt(jpeg, 0xC0);
    jpeg[sof + 3] = static_cast<std::uint8_t>(jpeg[sof + 3] + 3);  // segment length
    jpeg[sof + 9] = 2;
    jpeg.insert(jpeg.begin() + static_cast<long>(sof + 13), {2, 0x11, 0});
    EXPECT_THAT(fullPath(jpeg, kName).error, HasSubstr("unsupported JPEG colour space (2 components)"));
}

// ---- the fitted path ------------------------------------------------------

struct Layout {
    const char* name;
    JpegLayout layout;
};

JpegLayout layoutOf(JpegColour colour, int h, int v, bool progressive = false, int restart = 0,
                    bool arithmetic = false)
{
    JpegLayout l;
    l.colour = colour;
    l.hSampling = h;
    l.vSampling = v;
    l.progressive = progressive;
    l.restartInterval = restart;
    l.arithmetic = arithmetic;
    l.quality = 85;
    return l;
}

const Layout kLayouts[] = {
    {"420", layoutOf(JpegColour::YCbCr, 2, 2)},
    {"422", layoutOf(JpegColour::YCbCr, 2, 1)},
    {"440", layoutOf(JpegColour::YCbCr, 1, 2)},
    {"444", layoutOf(JpegColour::YCbCr, 1, 1)},
    {"411", layoutOf(JpegColour::YCbCr, 4, 1)},
    // No context rows are kept here; libjpeg-turbo 2.1 mis-skips from inside a row group.
    {"410", layoutOf(JpegColour::YCbCr, 4, 2)},
    {"Progressive420", layoutOf(JpegColour::YCbCr, 2, 2, true)},
    {"Progressive440", layoutOf(JpegColour::YCbCr, 1, 2, true)},
    {"Restarts420", layoutOf(JpegColour::YCbCr, 2, 2, false, 3)},
    {"Restarts444", layoutOf(JpegColour::YCbCr, 1, 1, false, 1)},
    {"Grey", layoutOf(JpegColour::Grey, 1, 1)},
    {"Grey2x2", layoutOf(JpegColour::Grey, 2, 2)},
    {"ProgressiveGrey", layoutOf(JpegColour::Grey, 1, 1, true)},
    {"Rgb", layoutOf(JpegColour::Rgb, 1, 1)},
    {"Cmyk", layoutOf(JpegColour::Cmyk, 1, 1)},
    {"Cmyk420", layoutOf(JpegColour::Cmyk, 2, 2)},
    {"Ycck420", layoutOf(JpegColour::Ycck, 2, 2)},
    {"ProgressiveYcck", layoutOf(JpegColour::Ycck, 1, 1, true)},
    {"Arithmetic420", layoutOf(JpegColour::YCbCr, 2, 2, false, 0, true)},
    {"ArithmeticRestarts444", layoutOf(JpegColour::YCbCr, 1, 1, false, 2, true)},
    {"ArithmeticProgressive", layoutOf(JpegColour::YCbCr, 2, 2, true, 0, true)},
};

PRINT_CASE_BY_NAME(Layout);

class JpegSkipping : public ::testing::TestWithParam<Layout> {};

TEST_P(JpegSkipping, FittedAndRandomSkipsGiveTheFullPathsPixels)
{
    struct Size {
        int width;
        int height;
    };
    // Odd sizes, so that the last iMCU row is partial; the tall one skips most rows.
    for (const Size size : {Size{129, 161}, Size{17, 300}, Size{601, 399}, Size{40, 1001}, Size{1, 1}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const Bytes jpeg = jpegFile(noiseImage(size.width, size.height, 5, true), GetParam().layout);
        const Picture full = fullPath(jpeg, kName).picture;
        ASSERT_EQ(full.width(), size.width);
        ASSERT_EQ(full.height(), size.height);
        expectFittedPathAgrees(jpeg, full);
        for (unsigned seed = 0; seed < 3; ++seed) expectRandomSkipsAgree(jpeg, full, seed);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegSkipping, ::testing::ValuesIn(kLayouts), caseName);

// ---- damaged files --------------------------------------------------------

// A 64 x 64 file with a restart marker after every iMCU row, so that the
// markers show where each row's data ends.
struct Restarted {
    Bytes jpeg;
    std::vector<std::size_t> markers;  // where RST0..7 stand, in order
};

Restarted restarted(JpegLayout layout)
{
    // One MCU is 8 x (8 v) pixels per component group; a row of them is one iMCU row.
    layout.restartInterval = 64 / (8 * layout.hSampling);
    Restarted r{jpegFile(noiseImage(64, 64, 8), layout), {}};
    for (std::size_t at = scanDataAt(r.jpeg); at + 1 < r.jpeg.size(); ++at)
        if (r.jpeg[at] == 0xFF && r.jpeg[at + 1] >= 0xD0 && r.jpeg[at + 1] <= 0xD7) r.markers.push_back(at);
    return r;
}

TEST(JpegDamage, CutFilesNameTheRowWhereTheirDataEnds)
{
    struct Case {
        const char* name;
        JpegLayout layout;
        std::size_t iMCURow;  // counted from 0; its data runs up to the next restart marker (or the EOI)
        bool wholeRowKept;    // the file is cut after that row's data, else halfway through it
        const char* ends;
    };
    const Case cases[] = {
        {"444 halfway through iMCU row 3", layoutOf(JpegColour::YCbCr, 1, 1), 3, false,
         "the file ends at row 25 of 64"},
        {"444 after iMCU row 3", layoutOf(JpegColour::YCbCr, 1, 1), 3, true, "the file ends at row 33 of 64"},
        {"420 halfway through iMCU row 2", layoutOf(JpegColour::YCbCr, 2, 2), 2, false,
         "the file ends at row 33 of 64"},
        {"420 halfway through the last iMCU row", layoutOf(JpegColour::YCbCr, 2, 2), 3, false,
         "the file ends at row 49 of 64"},
        {"grey halfway through the last iMCU row", layoutOf(JpegColour::Grey, 1, 1), 7, false,
         "the file ends at row 57 of 64"},
        {"arithmetic halfway through iMCU row 5", layoutOf(JpegColour::YCbCr, 1, 1, false, 0, true), 5, false,
         "the file ends at row 41 of 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Restarted r = restarted(c.layout);
        const std::size_t start = c.iMCURow == 0 ? scanDataAt(r.jpeg) : r.markers[c.iMCURow - 1] + 2;
        const std::size_t end = c.iMCURow < r.markers.size() ? r.markers[c.iMCURow] : r.jpeg.size() - 2;
        const Bytes damaged = firstBytes(r.jpeg, c.wholeRowKept ? end : (start + end) / 2);
        EXPECT_EQ(errorOnEveryPath(damaged, kName), "Cannot read picture file t.jpg: " + std::string(c.ends));
    }
}

TEST(JpegDamage, EveryCutIsAnErrorAndTheSameOnBothPaths)
{
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const Bytes jpeg = jpegFile(noiseImage(61, 83, 3), l.layout);
        const std::size_t data = scanDataAt(jpeg);
        for (int step = 0; step < 8; ++step) {
            // Inside the header, then through the scan data up to just before the EOI.
            const std::size_t size =
                step == 0 ? data - 20
                          : data + (jpeg.size() - 2 - data) * static_cast<std::size_t>(step - 1) / 7;
            SCOPED_TRACE("cut at " + std::to_string(size));
            EXPECT_THAT(errorOnEveryPath(firstBytes(jpeg, size), kName),
                        MatchesRegex(".*: the file ends at row [0-9]+ of 83"));
        }
    }
}

TEST(JpegDamage, CutInsideTheHeader)
{
    const Bytes jpeg = jpegFile(noiseImage(20, 30, 1), {});
    const std::string header = "Cannot read picture file t.jpg: the file ends inside its JPEG header";
    EXPECT_EQ(fullPath(firstBytes(jpeg, 30), kName).error, header);
    // Cut before the frame header's size fields are whole: the bytes made up
    // past the end are never read as a size.
    EXPECT_EQ(errorOnEveryPath({0xFF, 0xD8, 0xFF, 0xC0}, kName), header);
    const std::size_t frame = markerAt(jpeg, 0xC0);
    for (std::size_t cut = frame + 2; cut <= frame + 8; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(errorOnEveryPath(firstBytes(jpeg, cut), kName), header);
    }
    // With the size known, the data ends before row 1.
    EXPECT_EQ(fullPath(firstBytes(jpeg, markerAt(jpeg, 0xDA)), kName).error,
              "Cannot read picture file t.jpg: the file ends at row 1 of 30");
}

TEST(JpegDamage, SequentialFileWithoutEoiIsComplete)
{
    const Bytes jpeg = jpegFile(noiseImage(37, 45, 4), {});
    const Bytes withoutEoi = firstBytes(jpeg, jpeg.size() - 2);
    EXPECT_TRUE(fullPath(withoutEoi, kName).picture == fullPath(jpeg, kName).picture);
    EXPECT_TRUE(fittedPath(withoutEoi, kName).picture == fittedPath(jpeg, kName).picture);
    EXPECT_EQ(skippedPathError(withoutEoi, kName), "");
}

TEST(JpegDamage, ProgressiveFileWithoutEoiMayLackScans)
{
    // Where the data stops, more scans could have followed: a cut file.
    const Bytes jpeg = jpegFile(noiseImage(37, 45, 4), layoutOf(JpegColour::YCbCr, 1, 1, true));
    EXPECT_THAT(errorOnEveryPath(firstBytes(jpeg, jpeg.size() - 2), kName),
                HasSubstr(": the file ends at row "));
}

TEST(JpegDamage, CorruptDataIsAnErrorOnBothPaths)
{
    JpegLayout grey;
    grey.colour = JpegColour::Grey;
    const Bytes jpeg = jpegFile(gradientImage(16, 16), grey);

    // Sixteen 1-bits where the first DC code stands: no code is that long.
    Bytes badCode = jpeg;
    badCode.insert(badCode.begin() + static_cast<long>(scanDataAt(jpeg)),
                   {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});

    // An EOI in the middle of the scan data, the rest after it.
    Bytes earlyMarker = jpeg;
    earlyMarker.insert(earlyMarker.begin() + static_cast<long>(scanDataAt(jpeg) + 10), {0xFF, 0xD9});

    // Restart markers out of sequence.
    const Restarted r = restarted(layoutOf(JpegColour::YCbCr, 1, 1));
    Bytes wrongRestart = r.jpeg;
    wrongRestart[r.markers[0] + 1] = 0xD3;

    struct Case {
        const char* name;
        const Bytes& bytes;
        const char* reason;
    };
    for (const Case& c :
         {Case{"bad Huffman code", badCode, "Corrupt JPEG data: bad Huffman code"},
          Case{"early marker", earlyMarker, "Corrupt JPEG data: premature end of data segment"},
          Case{"wrong restart", wrongRestart, "Corrupt JPEG data: found marker 0xd3 instead of RST0"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOnEveryPath(c.bytes, kName),
                  "Cannot read picture file t.jpg: " + std::string(c.reason));
    }
}

TEST(JpegDamage, ExtraneousBytesBeforeAMarkerAreLetPass)
{
    // libjpeg warns, the pixels are complete, and Qt shows them.
    const Bytes jpeg = jpegFile(noiseImage(24, 24, 2), {});
    Bytes padded = jpeg;
    padded.insert(padded.begin() + static_cast<long>(markerAt(jpeg, 0xDB)), {0x12, 0x34, 0x56});
    const Outcome full = fullPath(padded, kName);
    EXPECT_EQ(full.error, "");
    EXPECT_TRUE(full.picture == fullPath(jpeg, kName).picture);
}

TEST(JpegDamage, LibjpegPrintsNothing)
{
    const Bytes jpeg = jpegFile(noiseImage(24, 24, 2), layoutOf(JpegColour::YCbCr, 2, 2, true));
    Bytes damaged = firstBytes(jpeg, jpeg.size() / 2);
    damaged.insert(damaged.begin() + static_cast<long>(markerAt(jpeg, 0xDB)), {0x12, 0x34});
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    fullPath(damaged, kName);
    fittedPath(damaged, kName);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(JpegDamage, AFailedReadComesThroughAsItself)
{
    const Bytes jpeg = jpegFile(noiseImage(300, 300, 2), {});
    const FailingSource source(jpeg, jpeg.size() / 2);
    EXPECT_THROW(readAllRows(*openPictureDecoder(source, "t.jpg")), EInOutError);
}

// ---- bounds ---------------------------------------------------------------

TEST(JpegBounds, HugeSizeIsRefusedWithTheLimitMessage)
{
    Bytes jpeg = jpegFile(noiseImage(16, 16, 1), {});
    const std::size_t sof = markerAt(jpeg, 0xC0);
    // 65500 x 65500, the largest side libjpeg accepts (its own message answers larger ones).
    for (std::size_t i = sof + 5; i < sof + 9; i += 2) {
        jpeg[i] = 0xFF;
        jpeg[i + 1] = 0xDC;
    }
    EXPECT_EQ(
        fullPath(jpeg, kName).error,
        "Cannot read picture file t.jpg: Picture too large: 65500 x 65500 pixels exceed the decoding limit "
        "of 512 MiB");
}

TEST(JpegBounds, ProgressiveFileWithinThePixelLimitGetsItsCoefficients)
{
    // A progressive file keeps the coefficients of the whole picture: for
    // 10000 x 8000 CMYK at 4:4:4 that is 610 MiB, more than the memory limit,
    // though the pixels are within theirs. djpeg decodes such a file, and so
    // do we: past the header, the file's cut data is what stops it.
    JpegLayout layout = layoutOf(JpegColour::Cmyk, 1, 1);
    layout.progressive = true;
    Bytes jpeg = jpegFile(noiseImage(16, 16, 2), layout);
    const std::size_t sof = markerAt(jpeg, 0xC2);
    const std::uint8_t size[4] = {0x1F, 0x40, 0x27, 0x10};  // height 8000, width 10000
    std::copy(std::begin(size), std::end(size), jpeg.begin() + static_cast<std::ptrdiff_t>(sof + 5));
    EXPECT_EQ(errorOnEveryPath(jpeg, kName),
              "Cannot read picture file t.jpg: Corrupt JPEG data: premature end of data segment");
}

// DC of all components, then each AC coefficient of each component in a scan of its own.
std::vector<JpegScan> oneScanPerCoefficient(int components)
{
    std::vector<JpegScan> scans;
    JpegScan dc;
    for (int c = 0; c < components; ++c) dc.components.push_back(c);
    dc.se = 0;
    scans.push_back(dc);
    for (int c = 0; c < components; ++c)
        for (int k = 1; k < 64; ++k) scans.push_back(JpegScan{{c}, k, k, 0, 0});
    return scans;
}

TEST(JpegBounds, ScansBeyondTheLimitAreRefused)
{
    const TestImage image = noiseImage(40, 40, 6);
    JpegLayout grey = layoutOf(JpegColour::Grey, 1, 1);
    const Picture sequential = fullPath(jpegFile(image, grey), kName).picture;
    // 64 scans: within the limit, and the same coefficients as the sequential file.
    grey.scans = oneScanPerCoefficient(1);
    EXPECT_TRUE(fullPath(jpegFile(image, grey), kName).picture == sequential);

    // 190 scans: a legal file, but far beyond what any encoder writes.
    JpegLayout colour = layoutOf(JpegColour::YCbCr, 1, 1);
    colour.scans = oneScanPerCoefficient(3);
    const Bytes many = jpegFile(image, colour);
    EXPECT_EQ(errorOnEveryPath(many, kName),
              "Cannot read picture file t.jpg: more than 100 scans (refused as a decompression bomb)");
}

}  // namespace
