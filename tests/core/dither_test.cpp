// Dithering onto the four levels, worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/dither.h"
#include "convert/grey.h"
#include "output/include_format.h"
#include "support/case_names.h"
#include "support/grey_picture.h"

namespace {

std::string dithered(const Picture& fit, Dither method, const Thresholds& thresholds = {})
{
    GreyPicture grey;
    ditherToGrey(fit, grey, thresholds, method);
    return drawingText(grey, "/");
}

struct HandCase {
    const char* name;
    Dither method;
    int width;
    std::vector<int> values;
    const char* drawing;
};
PRINT_CASE_BY_NAME(HandCase);

// Worked out by hand with the default thresholds 191,127,63 ("+" 170, "o" 85):
//  Floyd-Steinberg, 128 128 128 128: 128 -> 170 (error -42, 7/16 right);
//    128 - 294/16 -> 128 + ((-294 + 8) >> 4) = 110 -> 85 (error +25);
//    128 + (175 + 8) >> 4 = 139 -> 170 (error -31); 128 + (-217 + 8) >> 4 = 114 -> 85.
//  Floyd-Steinberg 2 x 2: the top row as above; (0,1) gets 5/16 of -42 and
//    3/16 of +25: 128 + (-135 + 8) >> 4 = 120 -> 85 (error +35); (1,1) gets
//    1/16 of -42, 5/16 of +25 and 7/16 of +35: 128 + (328 + 8) >> 4 = 149 -> 170.
//  Atkinson, 128 x 4: 170 (error -42, 1/8 to each of the next two);
//    128 + (-42 + 4) >> 3 = 123 -> 85 (error +38); 128 + (-4 + 4) >> 3 = 128 -> 170;
//    128 + (38 - 42 + 4) >> 3 = 128 -> 170.
//  Floyd-Steinberg 3 x 2 in which every weight shows (any two of 7, 3, 5, 1
//    exchanged change the drawing): 100 -> 85 (error +15); 200 + (105 + 8) >> 4
//    = 207 -> 255 (-48); 40 + (-336 + 8) >> 4 = 19 -> 0 (+19); below, 128 +
//    (5*15 + 3*-48 + 8) >> 4 = 124 -> 85 (+39); 40 + (1*15 + 5*-48 + 3*19 +
//    7*39 + 8) >> 4 = 47 -> 0 (+47); 40 + (1*-48 + 5*19 + 7*47 + 8) >> 4 = 64 -> 85.
//  Atkinson 3 x 3 in which every target shows (any one left out or moved
//    changes the drawing), in eighths: 200 -> 255 (-55); 64 + (-55 + 4) >> 3 =
//    57 -> 0 (+57); 64 + (2 + 4) >> 3 = 64 -> 85 (-21); row 1: 100 + (2 + 4) >> 3
//    = 100 -> 85 (+15); 200 + (-4 + 4) >> 3 = 200 -> 255 (-55); 128 + (-4 + 4)
//    >> 3 = 128 -> 170 (-42); row 2: 40 + (-95 + 4) >> 3 = 28 -> 0 (+28);
//    0 + (3 + 4) >> 3 = 0 -> 0 (0); 200 + (-90 + 4) >> 3 = 189 -> 170.
//  Bayer 4, 128: row 0 of the matrix is 0 8 2 10, offsets 85 (2M + 1 - 16) / 32
//    = -39, 2, -29, 13: 89 130 99 141; row 1 is 12 4 14 6: +23 -18 +34 -7.
//  Bayer 8, 128: row 0 is 0 32 8 40, offsets 85 (2M + 1 - 64) / 128 = -41, 0,
//    -31, 11: 87 128 97 139; row 1 is 48 16 56 24: +21 -20 +32 -9.
//  Bayer 4 on 200 (white above 191): the offsets -39 and -29 make it light grey.
//  Near the threshold 127, 126 is light only with an offset of at least 2,
//    and the entries beside the matrix's middle land on either side: Bayer 4's
//    M = 7 and 8 give -2 and +2 (124 dark, 128 light), Bayer 8's M = 33 and 34
//    give +1 and +3 (127 dark, 129 light), so a matrix or offset one step off
//    changes the drawing. Light where M >= 8 (Bayer 4, rows 2 and 3 are
//    3 11 1 9 and 15 7 13 5) and where M >= 34 (Bayer 8, rows 0 to 7:
//    0 32 8 40 2 34 10 42 / 48 16 56 24 50 18 58 26 / 12 44 4 36 14 46 6 38 /
//    60 28 52 20 62 30 54 22 / 3 35 11 43 1 33 9 41 / 51 19 59 27 49 17 57 25 /
//    15 47 7 39 13 45 5 37 / 63 31 55 23 61 29 53 21).
const HandCase kHandCases[] = {
    {"FloydSteinbergRow", Dither::FloydSteinberg, 4, {128, 128, 128, 128}, "+o+o/"},
    {"FloydSteinbergSquare", Dither::FloydSteinberg, 2, {128, 128, 128, 128}, "+o/o+/"},
    {"FloydSteinbergEveryWeight", Dither::FloydSteinberg, 3, {100, 200, 40, 128, 40, 40}, "o.M/oMo/"},
    {"AtkinsonRow", Dither::Atkinson, 4, {128, 128, 128, 128}, "+o++/"},
    {"AtkinsonEveryTarget", Dither::Atkinson, 3, {200, 64, 64, 100, 200, 128, 40, 0, 200}, ".Mo/o.+/MM+/"},
    {"Bayer4", Dither::Bayer4, 4, std::vector<int>(8, 128), "o+o+/+o+o/"},
    {"Bayer8", Dither::Bayer8, 4, std::vector<int>(8, 128), "o+o+/+o+o/"},
    {"Bayer4Light", Dither::Bayer4, 4, {200, 200, 200, 200}, "+.+./"},
    {"Bayer4NearThreshold", Dither::Bayer4, 4, std::vector<int>(16, 126), "o+o+/+o+o/o+o+/+o+o/"},
    {"Bayer8NearThreshold", Dither::Bayer8, 8, std::vector<int>(64, 126),
     "ooo+o+o+/+o+o+o+o/o+o+o+o+/+o+o+o+o/o+o+ooo+/+o+o+o+o/o+o+o+o+/+o+o+o+o/"},
    {"NoneIsThresholds", Dither::None, 4, {128, 128, 60, 255}, "++M./"},
};

class DitherByHand : public testing::TestWithParam<HandCase> {};

TEST_P(DitherByHand, GivesTheWorkedResult)
{
    const HandCase& c = GetParam();
    EXPECT_EQ(dithered(brightness(c.width, c.values), c.method), c.drawing);
}

INSTANTIATE_TEST_SUITE_P(Methods, DitherByHand, testing::ValuesIn(kHandCases), caseName);

const Dither kMethods[] = {Dither::FloydSteinberg, Dither::Atkinson, Dither::Bayer4, Dither::Bayer8};

TEST(Dither, FlatMidGreyKeepsItsMeanWithTheTwoNearestLevels)
{
    const Picture field = brightness(64, std::vector<int>(64 * 64, 128));
    for (const Dither method : kMethods) {
        GreyPicture grey;
        ditherToGrey(field, grey, Thresholds{}, method);
        long sum = 0;
        bool light = false;
        bool dark = false;
        for (int y = 0; y < grey.height(); ++y) {
            for (int x = 0; x < grey.width(); ++x) {
                const int level = kGreyLevels[grey.level(x, y)].value;
                ASSERT_TRUE(level == 85 || level == 170)
                    << static_cast<int>(method) << " at " << x << "," << y;
                light = light || level == 170;
                dark = dark || level == 85;
                sum += level;
            }
        }
        const double mean = static_cast<double>(sum) / (64.0 * 64.0);
        EXPECT_NEAR(mean, 128.0, 2.0) << static_cast<int>(method);
        EXPECT_TRUE(light && dark) << static_cast<int>(method);
    }
}

TEST(Dither, DiffersFromThresholdsOnAGradientAndRepeatsItself)
{
    std::vector<int> ramp;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) ramp.push_back(x * 4);
    }
    const Picture picture = brightness(64, ramp);
    const std::string plain = dithered(picture, Dither::None);
    std::vector<std::string> results;
    for (const Dither method : kMethods) {
        const std::string once = dithered(picture, method);
        EXPECT_NE(once, plain) << static_cast<int>(method);
        EXPECT_EQ(dithered(picture, method), once) << static_cast<int>(method);
        for (const std::string& other : results) EXPECT_NE(once, other) << static_cast<int>(method);
        results.push_back(once);
    }
}

// Thresholds at the ends of their range make every error as large as it can
// be: a white field that may not be white stays black however much is
// carried, instead of the carried error growing row after row.
TEST(Dither, ExtremeAndCrossedThresholdsHoldTheCarriedError)
{
    const Picture white = brightness(40, std::vector<int>(40 * 30, 255));
    std::vector<int> noiseValues;
    for (int i = 0; i < 40 * 30; ++i) noiseValues.push_back((i * 7919) % 256);
    const Picture noise = brightness(40, noiseValues);
    const std::string allBlack = [] {
        std::string row(40, 'M');
        std::string all;
        for (int y = 0; y < 30; ++y) all += row + "/";
        return all;
    }();
    for (const Dither method : kMethods) {
        // Ordered dithering does not hold its values: its offsets lift part
        // of the field above 255, which is white.
        if (method == Dither::FloydSteinberg || method == Dither::Atkinson) {
            EXPECT_EQ(dithered(white, method, Thresholds{255, 255, 255}), allBlack)
                << static_cast<int>(method);
        }
        std::string allWhite = allBlack;
        std::replace(allWhite.begin(), allWhite.end(), 'M', '.');
        EXPECT_EQ(dithered(white, method, Thresholds{0, 0, 0}), allWhite) << static_cast<int>(method);
        for (const Thresholds& t :
             {Thresholds{255, 255, 255}, Thresholds{0, 0, 0}, Thresholds{50, 200, 100}}) {
            const std::string d = dithered(noise, method, t);
            EXPECT_EQ(d.find_first_not_of(".+oM/"), std::string::npos) << static_cast<int>(method);
        }
    }
}

TEST(Dither, NamesOfTheMethods)
{
    EXPECT_EQ(ditherByName("none"), Dither::None);
    EXPECT_EQ(ditherByName("floyd-steinberg"), Dither::FloydSteinberg);
    EXPECT_EQ(ditherByName("atkinson"), Dither::Atkinson);
    EXPECT_EQ(ditherByName("bayer4"), Dither::Bayer4);
    EXPECT_EQ(ditherByName("bayer8"), Dither::Bayer8);
    for (const char* bad : {"", "Bayer4", "floyd", "bayer2", "none "})
        EXPECT_EQ(ditherByName(bad), std::nullopt) << bad;
}

}  // namespace
