// The source view and probe colours: the window's drawn sizes and the
// probe's coordinate rule, and the views taken on the conversion's way
// through the decoder, against the same views of the whole decoded picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "input/byte_source.h"
#include "input/decode.h"
#include "input/fit.h"
#include "input/source_view.h"

namespace {

const std::string kSamples = DORVI_SOURCE_DIR "/samples/";

struct DrawnCase {
    int width, height, drawnWidth, drawnHeight;
};

class ViewDrawnSize : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(ViewDrawnSize, IsTheWindowsSize)
{
    const DrawnCase c = GetParam();
    const FitSize drawn = viewDrawnSize(c.width, c.height);
    EXPECT_EQ(drawn.width, c.drawnWidth);
    EXPECT_EQ(drawn.height, c.drawnHeight);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ViewDrawnSize,
                         ::testing::Values(DrawnCase{640, 480, 256, 192}, DrawnCase{480, 640, 240, 320},
                                           DrawnCase{300, 330, 256, 281}, DrawnCase{128, 160, 256, 320},
                                           // 0.6 in a double lies just below 0.6: cut toward zero.
                                           DrawnCase{3, 5, 191, 320}, DrawnCase{1, 1, 256, 256},
                                           DrawnCase{100, 400, 80, 320}, DrawnCase{0, 5, 0, 0}));

TEST(ProbePoint, ScalesBothCoordinatesByTheWidthsAndRoundsHalvesToEven)
{
    // 640 wide: f = 2.5.
    EXPECT_EQ(probePoint(1, 1, 640).column, 2);
    EXPECT_EQ(probePoint(3, 3, 640).row, 8);
    EXPECT_EQ(probePoint(100, 50, 640).column, 250);
    EXPECT_EQ(probePoint(100, 50, 640).row, 125);
    // 100 wide: f = 0.390625, both products halfway.
    EXPECT_EQ(probePoint(32, 96, 100).column, 12);
    EXPECT_EQ(probePoint(32, 96, 100).row, 38);
    // The factor comes from the width alone: 100 x 400 at (40, 160).
    EXPECT_EQ(probePoint(40, 160, 100).column, 16);
    EXPECT_EQ(probePoint(40, 160, 100).row, 62);
}

TEST(SourceViews, ThePointsOutsideThePictureReadWhite)
{
    // 640 x 480 in blocks of colour by row: the mouse below the shown picture
    // at (10, 200) reads row 500, outside.
    Picture picture(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) picture.setPixel(x, y, static_cast<TColor>(y));
    }
    const SourceViews views = sourceViews(picture);
    EXPECT_EQ(views.view.width(), 256);
    EXPECT_EQ(views.view.height(), 192);
    EXPECT_EQ(views.probe.pixel(100, 50), TColor{125});
    EXPECT_EQ(views.probe.pixel(10, 200), kWhite);
}

class ViewingDecoderSample : public ::testing::TestWithParam<std::string> {};

// On the conversion's way the views are those of the whole picture, and the
// fitted picture is the one the plain decoder gives.
TEST_P(ViewingDecoderSample, GivesTheFittedPictureAndTheViewsOfTheWholePicture)
{
    const std::string path = kSamples + GetParam();
    const Picture whole = DecodePictureFile(path);
    Picture plainFit;
    FitPicture(whole, plainFit);

    const FileSource source(path);
    const std::unique_ptr<RowDecoder> decoder = openPictureDecoder(source, path);
    ViewSampler sampler(decoder->width(), decoder->height());
    ViewingDecoder viewing(*decoder, sampler);
    Picture fitted;
    FitPicture(viewing, fitted);

    EXPECT_EQ(fitted, plainFit);
    const SourceViews expected = sourceViews(whole);
    EXPECT_EQ(sampler.views().view, expected.view);
    EXPECT_EQ(sampler.views().probe, expected.probe);
}

INSTANTIATE_TEST_SUITE_P(Samples, ViewingDecoderSample,
                         ::testing::Values("gradient.jpg", "portrait.tif", "stripes.bmp",
                                           "transparent-circle.png"),
                         [](const auto& row) {
                             std::string name = row.param;
                             for (char& c : name)
                                 if (c == '.' || c == '-') c = '_';
                             return name;
                         });

}  // namespace
