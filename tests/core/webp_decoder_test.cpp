// The WebP decoder over libwebp: lossless pixels written out, lossy ones
// close to their colours, alpha over white, the first frame of an animation
// on its canvas, files cut short and damaged, the size limit, and the fitted
// path against reading every row.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "support/case_names.h"
#include "support/decode_paths.h"
#include "support/webp_file.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testpics::Bytes;
using testpics::errorOnEveryPath;
using testpics::expectFittedPathAgrees;
using testpics::firstBytes;
using testpics::fullPath;
using testpics::TestImage;
using testpics::WebpLayout;

// Feeds synthetic WebP files, encoded from small known images, to the decoder and compares pixels
// or error texts. Pixel tests decode the whole file at once; damage tests run each file through
// the decode paths behind errorOnEveryPath, which must give the same text. The parameterised suite
// at the end takes the full decode as the reference for the fitted one. Expected colours are
// TColor values with red in the lowest byte, so RGB 10, 20, 30 is written 0x1E140A.
constexpr char kName[] = "test.webp";
constexpr TColor W = kWhite;

const TestImage kSixColours = testpics::sixColours();

// Transparent, half transparent (round(c 128 / 255) + 127), opaque.
const TestImage kThreeAlphas =
    testpics::imageFromRgba8(3, 1, {{10, 20, 30, 0}, {100, 200, 0, 128}, {1, 2, 3, 255}});

// Compares channel by channel, since a difference between packed values would weigh blue 65536
// times as much as red.
void expectNear(TColor actual, TColor expected, int tolerance)
{
    EXPECT_NEAR(redOf(actual), redOf(expected), tolerance);
    EXPECT_NEAR(greenOf(actual), greenOf(expected), tolerance);
    EXPECT_NEAR(blueOf(actual), blueOf(expected), tolerance);
}

// ---- Pixels -------------------------------------------------------------------------

TEST(WebpDecoder, LosslessKeepsEveryColour)
{
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "RGBA" : "RGB");
        const Picture p =
            decodePictureBytes(testpics::webpFile(kSixColours, {.lossless = true, .alpha = alpha}), kName);
        // A wrong size stops the test here, as the pixel list below only makes sense row by row
        // for a width of 3.
        ASSERT_EQ(p.width(), 3);
        ASSERT_EQ(p.height(), 2);
        EXPECT_THAT(p.pixels(),
                    ElementsAreArray<TColor>({0x0000FF, 0x00FF00, 0xFF0000, 0x1E140A, 0xFFFFFF, 0x000000}));
    }
}

TEST(WebpDecoder, LossyDecodesCloseToItsColours)
{
    TestImage flat{16, 16, {}};
    // TestImage holds 16-bit components: times 257 maps 0..255 exactly onto 0..65535, so 220
    // becomes 56540 and 255 becomes 65535.
    for (int i = 0; i < 16 * 16; ++i)
        flat.rgba.insert(flat.rgba.end(), {30 * 257, 120 * 257, 220 * 257, 65535});
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        const Picture p = decodePictureBytes(testpics::webpFile(flat, {.alpha = alpha}), kName);
        ASSERT_EQ(p.width(), 16);
        ASSERT_EQ(p.height(), 16);
        // 0xDC781E is blue 220, green 120, red 30. Lossy coding may shift each channel a little,
        // hence the tolerance of 4.
        expectNear(p.pixel(7, 9), 0xDC781E, 4);
    }
}

TEST(WebpDecoder, AlphaIsLaidOverWhite)
{
    // Worked for the middle pixel: red 100 * 128 / 255 rounds to 50, plus 127 is 177 (0xB1); green
    // 100 + 127 is 227 (0xE3); blue 0 + 127 is 0x7F. The transparent pixel's own colour 10, 20, 30
    // must vanish completely.
    EXPECT_THAT(decodePictureBytes(testpics::webpFile(kThreeAlphas, {.lossless = true}), kName).pixels(),
                ElementsAreArray<TColor>({W, 0x7FE3B1, 0x030201}));
    // Lossy files keep alpha losslessly; the colour comes close. Flat halves
    // of 8 columns: transparent, half transparent.
    TestImage halves{16, 16, {}};
    for (int i = 0; i < 16 * 16; ++i) {
        // i % 16 is the column, so columns 0 to 7 are transparent and 8 to 15 half transparent in
        // each row.
        if (i % 16 < 8) {
            halves.rgba.insert(halves.rgba.end(), {10 * 257, 20 * 257, 30 * 257, 0});
        } else {
            halves.rgba.insert(halves.rgba.end(), {100 * 257, 200 * 257, 0, 128 * 257});
        }
    }
    const Picture lossy = decodePictureBytes(testpics::webpFile(halves), kName);
    // Alpha 0 leaves pure white whatever the lossy colour became, so this comparison is exact.
    // Columns 3 and 12 sit inside their halves, away from the edge at column 8 where colours may
    // bleed.
    EXPECT_EQ(lossy.pixel(3, 8), W);
    expectNear(lossy.pixel(12, 8), 0x7FE3B1, 4);
}

TEST(WebpDecoder, AnimationGivesItsFirstFrameOnAWhiteCanvas)
{
    // The second frame (the colours inverted) must not show.
    const WebpLayout onCanvas{.lossless = true,
                              .animated = true,
                              .canvasWidth = 6,
                              .canvasHeight = 7,
                              .frameLeft = 2,
                              .frameTop = 4};
    const Picture p = decodePictureBytes(testpics::webpFile(kSixColours, onCanvas), kName);
    ASSERT_EQ(p.width(), 6);
    ASSERT_EQ(p.height(), 7);
    // Four white rows lie above the frame, then two rows with 2 white columns left and 1 right of
    // its 3 pixels, then one white row: 24 + 12 + 6 = 42 = 6 * 7.
    std::vector<TColor> expected(6 * 4, W);
    expected.insert(expected.end(),
                    {W, W, 0x0000FF, 0x00FF00, 0xFF0000, W, W, W, 0x1E140A, 0xFFFFFF, 0x000000, W});
    expected.insert(expected.end(), 6, W);
    EXPECT_THAT(p.pixels(), ElementsAreArray(expected));

    // The 3 x 1 frame fills columns 0 to 2 of the last row. The ninth W is its transparent pixel,
    // the final W is bare canvas in column 3.
    const WebpLayout withAlpha{
        .lossless = true, .animated = true, .canvasWidth = 4, .canvasHeight = 3, .frameTop = 2};
    EXPECT_THAT(decodePictureBytes(testpics::webpFile(kThreeAlphas, withAlpha), kName).pixels(),
                ElementsAreArray<TColor>({W, W, W, W, W, W, W, W, W, 0x7FE3B1, 0x030201, W}));

    TestImage flat{16, 16, {}};
    for (int i = 0; i < 16 * 16; ++i)
        flat.rgba.insert(flat.rgba.end(), {30 * 257, 120 * 257, 220 * 257, 65535});
    const Picture lossy = decodePictureBytes(
        testpics::webpFile(flat, {.alpha = false, .animated = true, .canvasWidth = 20, .frameLeft = 4}),
        kName);
    ASSERT_EQ(lossy.width(), 20);
    // The frame starts at column 4, so column 3 is the last one of bare canvas and must be exactly
    // white, even beside lossy data.
    EXPECT_EQ(lossy.pixel(3, 8), W);
    expectNear(lossy.pixel(12, 8), 0xDC781E, 4);
}

// ---- Damaged files ------------------------------------------------------------

TEST(WebpDecoder, CutFilesEndAtTheFirstMissingRow)
{
    const TestImage image = testpics::noiseImage(40, 300, 3);
    const Bytes lossy = testpics::webpFile(image);
    const Bytes lossless = testpics::webpFile(image, {.lossless = true});
    const Bytes animated =
        testpics::webpFile(image, {.lossless = true, .animated = true, .canvasHeight = 320, .frameTop = 20});
    const std::size_t firstFrameEnd = animated.size() / 2;  // the inverted second frame is about as large
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // Offsets follow the container: 12 bytes of RIFF header and 8 of chunk header make 20, so the
    // first cut leaves no picture size. In the animation, VP8X and ANIM end at byte 44 and the
    // first frame's header at 68, so 60 falls inside that header. Rows are counted on the canvas,
    // hence 320 and not the frame's 300.
    const std::vector<Case> cases = {
        {"in the header", firstBytes(lossless, 20), "the file ends before its picture's size"},
        {"lossy, half way", firstBytes(lossy, lossy.size() / 2), "the file ends at row "},
        {"lossless, half way", firstBytes(lossless, lossless.size() / 2), "the file ends at row "},
        {"animation, in the first frame's header", firstBytes(animated, 60), "the file ends at row 1 of 320"},
        {"animation, half way through the first frame", firstBytes(animated, firstFrameEnd / 2),
         "the file ends at row "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the start of the text is fixed: the row reached depends on how the encoder spread
        // the data.
        EXPECT_THAT(errorOnEveryPath(c.file, kName),
                    HasSubstr(std::string("Cannot read picture file test.webp: ") + c.message));
    }
    // The first frame complete, the second cut: the picture is whole.
    EXPECT_EQ(fullPath(firstBytes(animated, animated.size() - 100), kName).error, "");
}

TEST(WebpDecoder, DamagedFilesFail)
{
    Bytes flipped = testpics::webpFile(testpics::noiseImage(40, 30, 1), {.lossless = true});
    // Bytes 40 to 79 lie past the headers, inside the compressed data. The length stays the same,
    // so the failure must be reported as damage and not as an early end.
    for (std::size_t i = 40; i < 80; ++i) flipped[i] ^= 0x5A;
    Bytes unknownChunk = testpics::webpFile(kSixColours);
    // Offset 12 holds the four-letter name of the first chunk, right after RIFF, the size and
    // WEBP.
    std::copy_n("ABCD", 4, unknownChunk.begin() + 12);
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // In the last case a frame 3 pixels wide at column 2 needs 5 columns, but the canvas has 4.
    const std::vector<Case> cases = {
        {"lossless data damaged", flipped, "damaged WebP data"},
        {"unknown first chunk", unknownChunk, "damaged WebP data"},
        {"first frame outside the canvas",
         testpics::webpFile(
             kSixColours,
             {.lossless = true, .animated = true, .canvasWidth = 4, .canvasHeight = 4, .frameLeft = 2}),
         "the first frame lies outside the canvas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOnEveryPath(c.file, kName),
                  std::string("Cannot read picture file test.webp: ") + c.message);
    }
}

TEST(WebpDecoder, SizeLimitRefusesBeforeReadingThePixels)
{
    // RIFF, WEBP, a VP8X chunk for a canvas of 20000 x 20000 and nothing else.
    const Bytes huge = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E',  'B',  'P', 'V',  'P',  '8',
                        'X', 10,  0,   0,   0,  0, 0, 0, 0,   0x1F, 0x4E, 0,   0x1F, 0x4E, 0};
    // The canvas is stored as size minus one: 0x4E1F is 19999. With no image data in the file,
    // getting the size error instead of a cut-file error shows that the limit is checked first,
    // already on opening.
    const MemorySource source(huge);
    EXPECT_THAT([&] { (void)openPictureDecoder(source, "huge.webp"); },
                ::testing::ThrowsMessage<EDecodeError>(::testing::StrEq(
                    "Cannot read picture file huge.webp: Picture too large: 20000 x 20000 pixels exceed the "
                    "decoding limit of 512 MiB")));
}

// ---- The fitted path against every row -------------------------------------------

struct FittedCase {
    const char* name;
    // WebP stores frame offsets halved, so frameLeft and frameTop must be even. Canvas sizes are
    // left out here because the test derives them from each picture size.
    WebpLayout layout;
};

PRINT_CASE_BY_NAME(FittedCase);

class WebpFitted : public ::testing::TestWithParam<FittedCase> {};

TEST_P(WebpFitted, MatchesEveryRowAndFailsAlike)
{
    // One upright and one wide picture, all sides odd: lossy WebP halves its colour planes, so the
    // last column and row have only part of a colour sample's block.
    for (const auto& [width, height] : {std::array{301, 403}, std::array{517, 171}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        WebpLayout layout = GetParam().layout;
        if (layout.animated) {
            // The margins of 50 and 30 equal the largest offsets in the list, which puts that
            // frame flush with the right and bottom edges. A larger offset would push it off the
            // canvas and make the decode fail.
            layout.canvasWidth = width + 50;
            layout.canvasHeight = height + 30;
        }
        const Bytes file = testpics::webpFile(testpics::noiseImage(width, height, 8, true), layout);
        expectFittedPathAgrees(file, decodePictureBytes(file, kName));
        // The animated files hold two frames of about equal size, so a third of the file still
        // ends inside the first one.
        EXPECT_THAT(errorOnEveryPath(firstBytes(file, file.size() / 3), kName),
                    HasSubstr("the file ends at row "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WebpFitted,
    ::testing::Values(FittedCase{"Lossy", {.alpha = false}}, FittedCase{"LossyAlpha", {}},
                      FittedCase{"Lossless", {.lossless = true, .alpha = false}},
                      FittedCase{"LosslessAlpha", {.lossless = true}},
                      FittedCase{"AnimationLossyOnALargerCanvas",
                                 {.animated = true, .frameLeft = 24, .frameTop = 10}},
                      FittedCase{"AnimationLosslessOnALargerCanvas",
                                 {.lossless = true, .animated = true, .frameLeft = 50, .frameTop = 30}}),
    caseName);

}  // namespace
