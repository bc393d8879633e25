// The GIF decoder over giflib: the first frame on its logical screen, with
// the pixels of hand-built files written out (frames off the screen, missing
// colour tables, interlacing), files cut short and damaged, the size limit,
// and the fitted path (skipRows) against reading every row.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/fit.h"
#include "input/row_decoder.h"
#include "support/case_names.h"
#include "support/decode_paths.h"
#include "support/gif_file.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testpics::Bytes;
using testpics::errorOnEveryPath;
using testpics::expectFittedPathAgrees;
using testpics::firstBytes;
using testpics::GifColor;
using testpics::GifFrame;
using testpics::GifLayout;

// The expected messages below contain this name, so the two change together.
constexpr char kName[] = "test.gif";
// TColor keeps red in the lowest byte and blue in the third, so the palette entry {1, 2, 3} comes
// out as 0x030201.
constexpr TColor W = kWhite;
constexpr TColor K = 0x000000;
constexpr TColor R = 0x0000FF;
constexpr TColor G = 0x00FF00;
constexpr TColor B = 0xFF0000;

// Black, red, green, blue.
const std::vector<GifColor> kPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Indices are given row by row from the top, for interlaced frames too: the file writer sorts them
// into passes. Transparency, interlacing and a local table keep their GifFrame defaults until the
// caller sets them.
GifFrame frame(int left, int top, int width, int height, std::vector<std::uint8_t> indices)
{
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.indices = std::move(indices);
    return f;
}

// With the default palette the global table takes 4 x 3 = 12 bytes, which kBeforeCodeSize counts
// on. An empty palette gives a file with no global table.
GifLayout screen(int width, int height, std::vector<GifFrame> frames,
                 std::vector<GifColor> palette = kPalette)
{
    GifLayout layout;
    layout.screenWidth = width;
    layout.screenHeight = height;
    layout.globalPalette = std::move(palette);
    layout.frames = std::move(frames);
    return layout;
}

// ---- Pixels written out -----------------------------------------------------

TEST(GifDecoder, FirstFrameOnItsLogicalScreen)
{
    GifFrame transparent = frame(0, 0, 3, 1, {1, 2, 3});
    transparent.transparentIndex = 2;
    GifFrame local = frame(0, 0, 2, 1, {0, 1});
    local.localPalette = {{1, 2, 3}, {4, 5, 6}};
    // The table has two entries, so index 2 is the first one outside it and 200 is far past it.
    // LZW codes for single indices end at 2^n - 1, so 200 needs a code size of 8.
    GifLayout pastTheTable = screen(4, 1, {frame(0, 0, 4, 1, {0, 1, 2, 200})}, {{1, 2, 3}, {4, 5, 6}});
    pastTheTable.minCodeSize = 8;
    GifFrame noTableTransparent = frame(0, 0, 3, 1, {0, 1, 3});
    noTableTransparent.transparentIndex = 1;
    // All blue, so a decoder that went on to this frame would turn the expected R, G into B, B.
    GifFrame second = frame(0, 0, 2, 1, {3, 3});
    second.transparentIndex = 0;
    // Row r holds index r % 4; stored in the passes 0, 8 / 4 / 2, 6 / 1, 3, 5, 7, 9.
    GifFrame interlaced = frame(0, 0, 1, 10, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1});
    // On the screen of 5 rows the second stored row is row 8, below the screen, and rows 4, 2, 1
    // and 3 come after it: the decoder has to get past hidden rows to reach visible ones.
    interlaced.interlaced = true;

    struct Case {
        const char* name;
        GifLayout layout;
        int width;
        int height;
        std::vector<TColor> pixels;
    };
    // Pixels are listed row by row for the whole screen. In the clipped case a 3 x 2 frame at (1,
    // 1) meets the 3 x 2 screen only in columns 1 and 2 of row 1, so just its first two indices
    // appear. With a screen of 0 x 0 the extent is offset plus size: 1 + 2 = 3 wide and 1 + 1 = 2
    // high.
    const std::vector<Case> cases = {
        {"frame filling the screen",
         screen(3, 2, {frame(0, 0, 3, 2, {0, 1, 2, 3, 1, 0})}),
         3,
         2,
         {K, R, G, B, R, K}},
        {"frame smaller than the screen: white around it",
         screen(4, 3, {frame(1, 1, 2, 1, {1, 2})}),
         4,
         3,
         {W, W, W, W, W, R, G, W, W, W, W, W}},
        {"transparent index is white", screen(3, 1, {transparent}), 3, 1, {R, W, B}},
        {"frame reaching past the screen is clipped",
         screen(3, 2, {frame(1, 1, 3, 2, {1, 2, 3, 3, 2, 1})}),
         3,
         2,
         {W, W, W, W, R, G}},
        {"frame wholly outside the screen", screen(2, 1, {frame(2, 0, 2, 1, {1, 2})}), 2, 1, {W, W}},
        {"screen of size 0 takes the frame's extent",
         screen(0, 0, {frame(1, 1, 2, 1, {1, 2})}),
         3,
         2,
         {W, W, W, W, R, G}},
        // Qt 5 shrank such a screen to the frame; Qt 6 reads the screen as declared.
        {"screen far larger than the frame is kept", screen(3000, 1, {frame(0, 0, 2, 1, {1, 2})}), 3000, 1,
         [] {
             std::vector<TColor> row(3000, W);
             row[0] = R;
             row[1] = G;
             return row;
         }()},
        {"local table before the global one", screen(2, 1, {local}), 2, 1, {0x030201, 0x060504}},
        {"index at or past the table's end is white", pastTheTable, 4, 1, {0x030201, 0x060504, W, W}},
        {"no colour table: black", screen(3, 1, {frame(0, 0, 3, 1, {0, 1, 3})}, {}), 3, 1, {K, K, K}},
        {"no colour table, transparent index", screen(3, 1, {noTableTransparent}, {}), 3, 1, {K, W, K}},
        {"the second frame is ignored", screen(2, 1, {frame(0, 0, 2, 1, {1, 2}), second}), 2, 1, {R, G}},
        {"interlaced rows in their place",
         screen(1, 10, {interlaced}),
         1,
         10,
         {K, R, G, B, K, R, G, B, K, R}},
        {"interlaced frame taller than the screen", screen(1, 5, {interlaced}), 1, 5, {K, R, G, B, K}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = decodePictureBytes(testpics::gifFile(c.layout), kName);
        // The pixels are compared as a flat list, in which 3 x 2 and 2 x 3 would look alike
        // without these size checks.
        ASSERT_EQ(p.width(), c.width);
        ASSERT_EQ(p.height(), c.height);
        EXPECT_THAT(p.pixels(), ElementsAreArray(c.pixels));
    }
}

// ---- Damaged files ------------------------------------------------------------

// "GIF89a", screen descriptor, global table of 4 entries, descriptor.
constexpr std::size_t kBeforeCodeSize = 6 + 7 + 12 + 10;

TEST(GifDecoder, CutFilesEndAtTheRowBeingDecoded)
{
    std::vector<std::uint8_t> indices(20 * 30);
    // The term i / 20 is the row number. 20 x 7 = 140 divides by 4, so without it all rows would
    // be alike; with it row r starts at index r % 4.
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>((i * 7 + i / 20) % 4);
    // The six white rows above the frame need no image data, so a cut before the first pixel is
    // reported at row 7, counted from 1. The interlaced frame starts at the top and stops at row
    // 1.
    const Bytes plain = testpics::gifFile(screen(20, 36, {frame(0, 6, 20, 30, indices)}));
    GifFrame interlaced = frame(0, 0, 20, 30, indices);
    interlaced.interlaced = true;
    const Bytes passes = testpics::gifFile(screen(20, 30, {interlaced}));
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // 9 bytes are the signature and 3 of the 7 descriptor bytes; 15 also hold 2 of the 12 table
    // bytes. kBeforeCodeSize + 1 = 36 keeps the code size but no data. In the last case 6 of 16
    // indices fill row 1 and half of row 2.
    const std::vector<Case> cases = {
        {"in the screen descriptor", firstBytes(plain, 9), "the file ends before its first image"},
        {"in the global table", firstBytes(plain, 15), "the file ends before its first image"},
        {"after the code size: below the frame's top", firstBytes(plain, kBeforeCodeSize + 1),
         "the file ends at row 7 of 36"},
        {"interlaced, after the code size", firstBytes(passes, kBeforeCodeSize + 1),
         "the file ends at row 1 of 30"},
        {"end code before the last pixel",
         testpics::gifFile(screen(4, 4, {frame(0, 0, 4, 4, {1, 2, 3, 1, 2, 3})})),
         "the file ends at row 2 of 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOnEveryPath(c.file, kName),
                  std::string("Cannot read picture file test.gif: ") + c.message);
    }
    // Half way through the data: some row in the middle.
    for (const Bytes& file : {plain, passes}) {
        // The row reached depends on how the data were packed, so only the start of the message is
        // checked.
        EXPECT_THAT(errorOnEveryPath(firstBytes(file, file.size() / 2), kName),
                    HasSubstr("the file ends at row "));
    }
}

TEST(GifDecoder, MissingBlockTerminatorAndTrailerLoseNoPixel)
{
    const Bytes file = testpics::gifFile(screen(3, 2, {frame(0, 0, 3, 2, {0, 1, 2, 3, 1, 0})}));
    // The last byte is the trailer, and the one before it is the empty block that ends the image
    // data. All six pixels are complete before either.
    for (const std::size_t missing : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(missing);
        EXPECT_THAT(decodePictureBytes(firstBytes(file, file.size() - missing), kName).pixels(),
                    ElementsAreArray({K, R, G, B, R, K}));
    }
}

TEST(GifDecoder, DamagedFilesFailWithGiflibsReason)
{
    const Bytes file = testpics::gifFile(screen(8, 8, {frame(0, 0, 8, 8, std::vector<std::uint8_t>(64, 1))}));
    Bytes codeSize = file;
    // Byte 35, right behind the image descriptor, is the LZW minimum code size; 12 is over the 8
    // bits an index can have.
    codeSize[kBeforeCodeSize] = 12;
    Bytes record = file;
    // The image descriptor is 10 bytes long, so 35 - 10 = 25 is its first byte, the separator that
    // tells the record's type.
    record[kBeforeCodeSize - 10] = 0x99;
    Bytes codes = file;
    codes[kBeforeCodeSize + 1] = 5;  // one sub-block of 5 bytes: codes never defined
    // All bits set make the first code the highest its width allows. At a code size of 2 that is 7
    // in 3 bits, while only 0 to 5 mean anything at the start.
    std::fill_n(codes.begin() + kBeforeCodeSize + 2, 5, 0xFF);
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"LZW code size above 8", codeSize, "invalid LZW code size"},
        {"unknown record", record, "Wrong record type detected"},
        {"codes not in the table", codes, "Image is defective, decoding aborted"},
        {"only the trailer", testpics::gifFile(screen(8, 8, {})), "the file holds no image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOnEveryPath(c.file, kName),
                  std::string("Cannot read picture file test.gif: ") + c.message);
    }
}

TEST(GifDecoder, SizeLimitRefusesBeforeAllocating)
{
    // Headers only: the LZW data holds a clear and an end code.
    struct Case {
        const char* name;
        GifLayout layout;
        const char* message;
    };
    // 65535 is the largest side a 16-bit GIF field can hold. The 100 x 100 screen would fit, so
    // the frame has to be checked as well: 30000 x 30000 pixels are 858 MiB even at one byte each.
    const std::vector<Case> cases = {
        {"screen and frame of 65535 x 65535", screen(65535, 65535, {frame(0, 0, 65535, 65535, {})}),
         "Picture too large: 65535 x 65535 pixels exceed the decoding limit of 512 MiB"},
        {"frame of 30000 x 30000 on a small screen", screen(100, 100, {frame(0, 0, 30000, 30000, {})}),
         "Picture too large: 30000 x 30000 pixels exceed the decoding limit of 512 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = testpics::gifFile(c.layout);
        const MemorySource source(file);
        // Opening the decoder has to throw by itself; no row is asked for here.
        EXPECT_THAT([&] { (void)openPictureDecoder(source, "huge.gif"); },
                    ::testing::ThrowsMessage<EDecodeError>(
                        ::testing::StrEq(std::string("Cannot read picture file huge.gif: ") + c.message)));
    }
}

// ---- The fitted path against every row -------------------------------------------

struct FittedCase {
    // The cases at the end fill this struct by position, so the order of its fields matters.
    const char* name;
    bool alpha = false;
    bool interlaced = false;
    // The frame's place on a larger screen (both 0: the frame fills the screen).
    int left = 0;
    int top = 0;
    int screenExtra = 0;  // the screen is this much wider and taller than the picture
    // Frame rows below the screen are never decoded: a cut there is no error.
    bool cutsFail = true;
};

PRINT_CASE_BY_NAME(FittedCase);

class GifFitted : public ::testing::TestWithParam<FittedCase> {};

TEST_P(GifFitted, MatchesEveryRowAndFailsAlike)
{
    const FittedCase& c = GetParam();
    // One picture is taller than wide, the other wider than tall. All sides are odd, so none is a
    // multiple of the interlacing steps 8, 4 and 2.
    for (const auto& [width, height] : {std::array{301, 403}, std::array{517, 171}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        GifLayout layout = testpics::gifLayout(testpics::noiseImage(width, height, 5, c.alpha));
        // With an extra of 100 the frame still fits: 37 + 301 = 338 of 401 columns. With no extra
        // and an offset of 90, 120, its last 90 columns and 120 rows fall off the screen.
        layout.screenWidth += c.screenExtra;
        layout.screenHeight += c.screenExtra;
        layout.frames[0].left = c.left;
        layout.frames[0].top = c.top;
        layout.frames[0].interlaced = c.interlaced;
        const Bytes file = testpics::gifFile(layout);
        expectFittedPathAgrees(file, decodePictureBytes(file, kName));

        for (const std::size_t kept : {file.size() / 3, file.size() - 40}) {
            SCOPED_TRACE(std::to_string(kept) + " bytes kept");
            // Called for the cropped frames too, where only the check of the text is left out.
            const std::string error = errorOnEveryPath(firstBytes(file, kept), kName);
            if (c.cutsFail) {
                EXPECT_THAT(error, HasSubstr("the file ends at row "));
            }
        }
    }
}

// caseName makes the test names. Googletest takes only letters, digits and underscores there, and
// no name twice.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GifFitted,
    ::testing::Values(FittedCase{"FrameFillsTheScreen"}, FittedCase{"Transparency", true},
                      FittedCase{"Interlaced", false, true}, FittedCase{"InterlacedTransparency", true, true},
                      FittedCase{"FrameInsideALargerScreen", false, false, 37, 61, 100},
                      FittedCase{"InterlacedFrameInsideALargerScreen", false, true, 37, 61, 100},
                      FittedCase{"FrameReachingPastTheScreen", false, false, 90, 120, 0, false},
                      FittedCase{"InterlacedFrameReachingPastTheScreen", false, true, 90, 120, 0, false}),
    caseName);

}  // namespace

// ---- Our LZW decoder against giflib's -----------------------------------------

namespace {

// What a decode of `file` gives: its pixels, or its message; whole and fitted.
struct Outcome {
    // Filled before the fitted decode starts. If only that one throws, the pixels stay beside the
    // message, so comparing outcomes also compares how far each decoder came.
    Picture::Pixels pixels;
    Picture::Pixels fitted;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const Bytes& file, GifLzwChoice choice)
{
    gifLzwChoice() = choice;
    Outcome o;
    try {
        o.pixels = decodePictureBytes(file, kName).pixels();
        const MemorySource source(file);
        const std::unique_ptr<RowDecoder> decoder = openPictureDecoder(source, kName);
        Picture fit;
        // 13 x 11 is smaller than each of the four test pictures, the smallest being 23 x 17, so
        // the fitted path has to shrink.
        FitPicture(*decoder, fit, FitSize{13, 11});
        o.fitted = fit.pixels();
    } catch (const std::exception& e) {
        o.error = e.what();
    }
    // Reached after a caught exception too, so whatever runs next starts from Own again.
    gifLzwChoice() = GifLzwChoice::Own;
    return o;
}

std::uint32_t nextRandom(std::uint32_t& seed)
{
    // A linear congruential step modulo 2^32, where unsigned arithmetic wraps by definition. The
    // low bits of such a sequence repeat quickly and are shifted out: seed 1 becomes 1103527590,
    // and 4310654 is returned.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

GifFrame noiseFrame(int width, int height, int colours, std::uint32_t seed, bool interlaced)
{
    // i / 7 gives runs of seven equal indices that climb and wrap at colours; about one pixel in
    // five gets a random amount added. With 4 colours, pixels 14 to 20 have index 2 unless
    // changed.
    std::vector<std::uint8_t> indices;
    // Runs and noise, so that codes of every length come: long strings and the
    // code that is defined by its own use.
    for (int i = 0; i < width * height; ++i)
        indices.push_back(
            static_cast<std::uint8_t>((i / 7 + (nextRandom(seed) % 5 == 0 ? nextRandom(seed) : 0)) %
                                      static_cast<std::uint32_t>(colours)));
    GifFrame f = frame(0, 0, width, height, std::move(indices));
    f.interlaced = interlaced;
    return f;
}

}  // namespace

// Plain files, and each cut, flipped, doubled or dropped at hundreds of
// places: our decoder and giflib's give the same pixels or the same message.
TEST(GifLzw, GivesGiflibsPixelsAndVerdictOnEveryFile)
{
    std::vector<GifColor> palette256(256);
    // Each index gets a red of its own, so a wrongly decoded index shows in the pixels.
    for (int i = 0; i < 256; ++i)
        palette256[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0};
    const std::vector<Bytes> files = {
        testpics::gifFile(screen(40, 30, {noiseFrame(40, 30, 4, 1, false)})),
        testpics::gifFile(screen(40, 30, {noiseFrame(40, 30, 4, 2, true)})),
        // 256 colours over 160 x 120: the table fills and is cleared again.
        testpics::gifFile(screen(160, 120, {noiseFrame(160, 120, 256, 3, false)}, palette256)),
        testpics::gifFile(screen(23, 17, {noiseFrame(23, 17, 2, 4, true)}, {{0, 0, 0}, {255, 255, 255}})),
    };
    for (const Bytes& plain : files) {
        const Outcome own = outcomeOf(plain, GifLzwChoice::Own);
        ASSERT_EQ(own, outcomeOf(plain, GifLzwChoice::Giflib));
        // Two decoders failing in the same way would also compare equal, so success is checked
        // separately.
        ASSERT_EQ(own.error, "");
        // Taken from the file's size, so the same damage comes on each run.
        std::uint32_t seed = static_cast<std::uint32_t>(plain.size());
        for (int i = 0; i < 300; ++i) {
            Bytes damaged = plain;
            // Past the header and tables: the image data and what follows.
            const std::size_t at = kBeforeCodeSize + nextRandom(seed) % (plain.size() - kBeforeCodeSize);
            switch (i % 4) {
                case 0:
                    damaged.resize(at);
                    break;
                case 1:
                    damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ (1u << (nextRandom(seed) % 8)));
                    break;
                case 2:
                    // A byte too many moves all that follow by one, so block lengths and codes are
                    // read from the wrong places. The value is an element of the same vector,
                    // which std::vector::insert allows.
                    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), damaged[at]);
                    break;
                case 3:
                    damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
            }
            // plain refers to an element of files, so the pointer difference is the file's index;
            // with i and at it leads back to the failing change.
            ASSERT_EQ(outcomeOf(damaged, GifLzwChoice::Own), outcomeOf(damaged, GifLzwChoice::Giflib))
                << "file " << &plain - files.data() << ", change " << i << " at " << at;
        }
    }
}
