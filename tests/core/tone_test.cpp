// Tone: black and white points, gamma, contrast, the panel's greys, linear
// light and snapping, with the values worked out by hand.

#include "convert/tone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/auto_thresholds.h"
#include "convert/dither.h"
#include "output/include_format.h"
#include "support/case_names.h"
#include "support/grey_picture.h"

namespace {

struct ToneCase {
    const char* name;
    Tone tone;
    std::vector<std::pair<int, int>> lands;  // brightness -> toned brightness
};
PRINT_CASE_BY_NAME(ToneCase);

Tone levelled(int black, int white, double gamma = 1.0, int contrast = 0)
{
    Tone tone;
    tone.level = LevelRange{black, white, gamma};
    tone.contrast = contrast;
    return tone;
}
Tone contrasted(int contrast)
{
    Tone tone;
    tone.contrast = contrast;
    return tone;
}

// 64,192: 255 (b - 64) / 128 rounded half up: 65 -> 1.99 -> 2, 128 -> 127.5
//   -> 128, 191 -> 253.0 -> 253; at or below 64 black, at or above 192 white.
// Gamma 2: 255 sqrt(b / 255): 64 -> 127.75 -> 128, 128 -> 180.67 -> 181.
// Gamma 0.5: b^2 / 255: 64 -> 16.06 -> 16, 128 -> 64.25 -> 64, 200 -> 156.9 -> 157.
// Contrast 50 (slope 2 around 127.5): 100 -> 72.5 -> 73, 127 -> 126.5 -> 127,
//   128 -> 128.5 -> 129, 200 -> 272.5 -> 255. Contrast -50 (slope 1/2): 0 ->
//   63.75 -> 64, 100 -> 113.75 -> 114, 255 -> 191.25 -> 191. 100 is a threshold
//   at the middle, -100 one grey, 127.5 -> 128.
// Level first, then contrast: 100 -> 72 (71.7) -> 16.5 -> 17; the other way
//   round it would be 73 -> 18.
const ToneCase kToneCases[] = {
    {"Plain", Tone{}, {{0, 0}, {1, 1}, {127, 127}, {254, 254}, {255, 255}}},
    {"Level", levelled(64, 192), {{0, 0}, {64, 0}, {65, 2}, {128, 128}, {191, 253}, {192, 255}, {255, 255}}},
    {"LevelGamma2", levelled(0, 255, 2.0), {{0, 0}, {64, 128}, {128, 181}, {255, 255}}},
    {"LevelGammaHalf", levelled(0, 255, 0.5), {{64, 16}, {128, 64}, {200, 157}, {255, 255}}},
    {"Contrast50", contrasted(50), {{0, 0}, {100, 73}, {127, 127}, {128, 129}, {200, 255}}},
    {"ContrastMinus50", contrasted(-50), {{0, 64}, {100, 114}, {255, 191}}},
    {"Contrast100", contrasted(100), {{0, 0}, {127, 0}, {128, 255}, {255, 255}}},
    {"ContrastMinus100", contrasted(-100), {{0, 128}, {128, 128}, {255, 128}}},
    {"LevelThenContrast", levelled(64, 192, 1.0, 50), {{100, 17}}},
};

class ToneTable_ : public testing::TestWithParam<ToneCase> {};

TEST_P(ToneTable_, LandsWhereWorkedOut)
{
    const ToneTable table = toneTable(GetParam().tone);
    for (const auto& [from, to] : GetParam().lands) EXPECT_EQ(table[from], to) << from;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToneTable_, testing::ValuesIn(kToneCases), caseName);

TEST(ToneTable, LevelRampIsMonotonicAndReachesBothEnds)
{
    const ToneTable table = toneTable(levelled(30, 220, 1.8, 20));
    for (int b = 1; b < 256; ++b) EXPECT_GE(table[b], table[b - 1]) << b;
    EXPECT_EQ(table[30], 0);
    EXPECT_EQ(table[220], 255);
}

TEST(ToneGreys, DefaultThresholdsAreTheMidpointsRoundedDown)
{
    EXPECT_EQ(midpointThresholds(kPlainGreys), (Thresholds{212, 127, 42}));
    EXPECT_EQ(midpointThresholds({255, 192, 128, 0}), (Thresholds{223, 160, 64}));
}

std::string dithered(const Picture& fit, Dither method, const Thresholds& thresholds, const Tone& tone)
{
    GreyPicture grey;
    ditherToGrey(fit, grey, thresholds, method, tone);
    return drawingText(grey, "/");
}

Tone panelGreys(GreyValues greys)
{
    Tone tone;
    tone.greys = greys;
    return tone;
}

// Greys 255, 192, 128, 0 and their midpoints 223, 160, 64; the errors are
// against 192 and 128, not 170 and 85:
//   100 -> 128 (-28); 200 + (-196 + 8) >> 4 = 188 -> 192 (-4);
//   40 + (-28 + 8) >> 4 = 38 -> 0 (+38);
//   below: 128 + (5 * -28 + 3 * -4 + 8) >> 4 = 119 -> 128 (-9);
//   40 + (-28 + 5 * -4 + 3 * 38 + 7 * -9 + 8) >> 4 = 40 -> 0 (+40);
//   40 + (-4 + 5 * 38 + 7 * 40 + 8) >> 4 = 69 -> 128.
// Against 170 and 85 the same thresholds give 100 -> 85 (+15); 200 + 7 = 207
//   -> 170 (+37); 40 + 16 = 56 -> 0 (+56); below 128 + 12 = 140 -> 85 (+55);
//   40 + 47 = 87 -> 85 (+2); 40 + 21 = 61 -> 0.
TEST(ToneGreys, FloydSteinbergCarriesTheErrorAgainstThePanelsGreys)
{
    const Picture fit = brightness(3, {100, 200, 40, 128, 40, 40});
    const Thresholds midpoints{223, 160, 64};
    EXPECT_EQ(dithered(fit, Dither::FloydSteinberg, midpoints, panelGreys({255, 192, 128, 0})), "o+M/oMo/");
    EXPECT_EQ(dithered(fit, Dither::FloydSteinberg, midpoints, Tone{}), "o+M/ooM/");
}

// The share of each level in a dithered field of one brightness.
double lightShare(const std::string& drawing)
{
    double light = 0;
    double all = 0;
    for (const char c : drawing) {
        if (c == '/') continue;
        light += c == '+';
        all += 1;
    }
    return light / all;
}

// 128 lies between 85 and 170 at 43/85 = 0.51 of the step in brightness,
// but in linear light (0.0908, 0.2159, 0.4020) at 0.40: the panel shows
// the field as bright as 128 only with 40 % light grey. The thresholds are
// the midpoints, which ordered dithering needs to keep the share; Atkinson
// passes on 6/8 of the error only and misses it by up to 0.02.
TEST(ToneLinear, AMiddleGreyFieldTakesItsShareInLinearLight)
{
    const Picture field = brightness(64, std::vector<int>(64 * 64, 128));
    const Thresholds midpoints = midpointThresholds(kPlainGreys);
    Tone linear;
    linear.linear = true;
    for (const Dither method : {Dither::FloydSteinberg, Dither::Atkinson, Dither::Bayer8}) {
        EXPECT_NEAR(lightShare(dithered(field, method, midpoints, Tone{})), 0.51, 0.025)
            << static_cast<int>(method);
        const std::string inLight = dithered(field, method, midpoints, linear);
        EXPECT_EQ(inLight.find_first_not_of("+o/"), std::string::npos) << static_cast<int>(method);
        EXPECT_NEAR(lightShare(inLight), 0.40, 0.025) << static_cast<int>(method);
    }
}

// A gradient 0..248 across 32 columns, with a field of 172 (2 from light grey)
// in rows 4..11, columns 4..11, and a line of brightness 6 down column 20.
Picture gradientWithFieldAndLine()
{
    std::vector<int> values;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool field = x >= 4 && x < 12 && y >= 4 && y < 12;
            values.push_back(x == 20 ? 6 : field ? 172 : x * 8);
        }
    }
    return brightness(32, values);
}

TEST(ToneSnap, KeepsAFieldAndALineUndithered)
{
    const Picture picture = gradientWithFieldAndLine();
    Tone snapping;
    snapping.snap = 8;
    for (const Dither method : {Dither::FloydSteinberg, Dither::Atkinson, Dither::Bayer4}) {
        for (const bool snaps : {false, true}) {
            GreyPicture grey;
            ditherToGrey(picture, grey, Thresholds{}, method, snaps ? snapping : Tone{});
            bool fieldClean = true;
            bool lineClean = true;
            for (int y = 0; y < 16; ++y) {
                lineClean = lineClean && grey.level(20, y) == kBlackLevel;
                for (int x = 4; x < 12; ++x)
                    fieldClean = fieldClean && (y < 4 || y >= 12 || grey.level(x, y) == kLightGreyLevel);
            }
            EXPECT_EQ(fieldClean && lineClean, snaps) << static_cast<int>(method) << " snap " << snaps;
        }
        // The rest is still dithered: the gradient between the greys mixes two levels.
        GreyPicture grey;
        ditherToGrey(picture, grey, Thresholds{}, method, snapping);
        EXPECT_NE(grey.level(16, 0), grey.level(16, 1)) << static_cast<int>(method);
    }
}

TEST(ToneAutoThresholds, WorkOnTheTonedBrightness)
{
    // 10, 20, 30, 40 split at their upper edges; --level 0,40 spreads them to
    // 64, 128, 191 (191.25) and 255.
    const Picture picture = brightness(4, {10, 20, 30, 40});
    EXPECT_EQ(autoThresholds(picture), (Thresholds{30, 20, 10}));
    EXPECT_EQ(autoThresholds(picture, toneTable(levelled(0, 40))), (Thresholds{191, 128, 64}));
}

}  // namespace
