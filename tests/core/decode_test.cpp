#include "input/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/errors.h"

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Property;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace {

using Bytes = std::vector<std::uint8_t>;

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string path(const std::string& name) const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    std::string save(const QImage& image, const std::string& name, const char* format)
    {
        const std::string p = path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(p), format)) << name;
        return p;
    }

    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    static Bytes readAll(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir dir_;
};

// Six distinct opaque colours, 3 x 2; each channel tells if red and blue were swapped.
QImage sixColours()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(2, 0, qRgb(0, 0, 255));
    image.setPixel(0, 1, qRgb(10, 20, 30));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    image.setPixel(2, 1, qRgb(0, 0, 0));
    return image;
}

// Two frames of 2 x 1 over a palette of red and blue, index 1 transparent:
// frame 1 is red, transparent; frame 2 is blue (transparent), red.
const Bytes kTwoFrameGif = {'G',  'I',  'F',  '8',  '9',  'a',  0x02, 0x00, 0x01, 0x00,
                            0x80, 0x00, 0x00,                                // screen 2 x 1, 2 colours
                            0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,              // palette: red, blue
                            0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00,  // index 1 transparent
                            0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00,  // frame 2 x 1
                            0x02, 0x02, 0x44, 0x0A, 0x00,                                // LZW: clear 0 1 end
                            0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00,              //
                            0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00,  //
                            0x02, 0x02, 0x0C, 0x0A, 0x00,                                // LZW: clear 1 0 end
                            0x3B};

// Signature, an IHDR claiming 100000 x 100000 RGBA (valid CRC), an empty IDAT, IEND.
const Bytes kHugePngHeader = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                              0x49, 0x48, 0x44, 0x52, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0,
                              0x08, 0x06, 0x00, 0x00, 0x00, 0xA8, 0x52, 0x0B, 0xC8, 0x00, 0x00, 0x00,
                              0x00, 0x49, 0x44, 0x41, 0x54, 0x35, 0xAF, 0x06, 0x1E, 0x00, 0x00, 0x00,
                              0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST_F(DecodeTest, RunsWithoutAnApplicationObject)
{
    // The command-line tool decodes with no QGuiApplication and no display.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const Picture p = DecodePictureFile(save(sixColours(), "six.png", "PNG"));
    EXPECT_EQ(p.width(), 3);
}

TEST_F(DecodeTest, LosslessFormatsKeepEveryColour)
{
    struct Case {
        const char* name;
        const char* format;
    };
    // The PNG saved under a .jpg name shows that the format is told by content.
    const std::vector<Case> cases = {
        {"six.bmp", "BMP"}, {"six.png", "PNG"}, {"six.tif", "TIFF"}, {"png-named.jpg", "PNG"}};
    for (const Case& c : cases) {
        const Picture p = DecodePictureFile(save(sixColours(), c.name, c.format));
        ASSERT_EQ(p.width(), 3) << c.name;
        ASSERT_EQ(p.height(), 2) << c.name;
        EXPECT_THAT(p.pixels(), ElementsAre(0x0000FFu, 0x00FF00u, 0xFF0000u, 0x1E140Au, 0xFFFFFFu, 0x000000u))
            << c.name;
    }
}

TEST_F(DecodeTest, GreyAndDeepPngsAreConverted)
{
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, qRgb(7, 7, 7));
    grey.setPixel(1, 0, qRgb(200, 200, 200));
    EXPECT_THAT(DecodePictureFile(save(grey, "grey.png", "PNG")).pixels(), ElementsAre(0x070707u, 0xC8C8C8u));

    QImage deep(2, 1, QImage::Format_RGBA64);
    deep.setPixelColor(0, 0, QColor::fromRgba64(0xFFFF, 0, 0x8080, 0xFFFF));
    deep.setPixelColor(1, 0, QColor::fromRgba64(0, 0, 0, 0));
    EXPECT_THAT(DecodePictureFile(save(deep, "deep.png", "PNG")).pixels(), ElementsAre(0x8000FFu, 0xFFFFFFu));
}

TEST_F(DecodeTest, JpegDecodesCloseToItsColour)
{
    QImage flat(16, 8, QImage::Format_RGB32);
    flat.fill(qRgb(30, 120, 220));
    const Picture p = DecodePictureFile(save(flat, "flat.jpg", "JPEG"));
    ASSERT_EQ(p.width(), 16);
    ASSERT_EQ(p.height(), 8);
    const TColor c = p.pixel(5, 3);
    EXPECT_NEAR(redOf(c), 30, 4);
    EXPECT_NEAR(greenOf(c), 120, 4);
    EXPECT_NEAR(blueOf(c), 220, 4);
}

TEST_F(DecodeTest, GifGivesFirstFrameWithTransparencyWhite)
{
    const Picture p = DecodePictureFile(write("two-frames.gif", kTwoFrameGif));
    ASSERT_EQ(p.width(), 2);
    ASSERT_EQ(p.height(), 1);
    EXPECT_THAT(p.pixels(), ElementsAre(0x0000FFu, 0xFFFFFFu));
}

TEST_F(DecodeTest, TransparencyIsBlendedOverWhite)
{
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 0));
    image.setPixel(1, 0, qRgba(100, 200, 0, 128));  // round(c 128 / 255) + 127
    image.setPixel(2, 0, qRgba(1, 2, 3, 255));
    const std::string png = save(image, "alpha.png", "PNG");
    const std::string tiff = save(image, "alpha.tif", "TIFF");  // read back premultiplied
    for (const Picture& p :
         {DecodePictureFile(png), decodePictureBytes(readAll(png), "alpha.png"), DecodePictureFile(tiff)})
        EXPECT_THAT(p.pixels(), ElementsAre(0xFFFFFFu, 0x7FE3B1u, 0x030201u));
}

TEST_F(DecodeTest, OrientationTagIsNotApplied)
{
    QImageWriter writer(QString::fromStdString(path("turned.tif")), "TIFF");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(sixColours()));
    const Picture p = DecodePictureFile(path("turned.tif"));
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(p.height(), 2);
    EXPECT_EQ(p.pixel(0, 0), 0x0000FFu);
}

TEST_F(DecodeTest, MissingFileIsFileNotFound)
{
    for (const std::string& missing : {path("nothing.png"), path("nothing/below.png"), std::string()}) {
        try {
            DecodePictureFile(missing);
            ADD_FAILURE() << "no error for '" << missing << "'";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), 2) << missing;
            EXPECT_STREQ(e.what(), "File not found") << missing;
        }
    }
    // A path through a regular file names nothing that exists either.
    const std::string file = write("plain", {'x'});
    EXPECT_THAT([&] { DecodePictureFile(file + "/below.png"); },
                ThrowsMessage<EInOutError>("File not found"));
}

TEST_F(DecodeTest, DirectoryCannotBeOpened)
{
    const std::string dir = dir_.path().toStdString();
    EXPECT_THAT([&] { DecodePictureFile(dir); }, ThrowsMessage<EFOpenError>("Cannot open file " + dir));
}

TEST_F(DecodeTest, UnreadableFileCannotBeOpened)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
    const std::string file = save(sixColours(), "locked.png", "PNG");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    EXPECT_THAT([&] { DecodePictureFile(file); }, ThrowsMessage<EFOpenError>("Cannot open file " + file));
}

TEST_F(DecodeTest, UndecodableContentNamesPathAndReason)
{
    const std::string text = write("notes.png", {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_THAT(
        [&] { DecodePictureFile(text); },
        ThrowsMessage<EDecodeError>("Cannot read picture file " + text + ": Unsupported image format"));

    const std::string empty = write("empty.bmp", {});
    EXPECT_THAT([&] { DecodePictureFile(empty); },
                ThrowsMessage<EDecodeError>(StartsWith("Cannot read picture file " + empty + ": ")));

    // A PNG cut in the middle of its pixel data.
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) noise.setPixel(x, y, static_cast<QRgb>(x * 2654435761u ^ y * 40503u));
    Bytes png = readAll(save(noise, "noise.png", "PNG"));
    png.resize(png.size() / 2);
    const std::string cut = write("cut.png", png);
    EXPECT_THAT([&] { DecodePictureFile(cut); },
                ThrowsMessage<EDecodeError>(StartsWith("Cannot read picture file " + cut + ": ")));
}

TEST_F(DecodeTest, PictureOverTheLimitSaysSo)
{
    const std::string huge = write("huge.png", kHugePngHeader);
    const auto tooLarge = AllOf(StartsWith("Cannot read picture file " + huge + ": "),
                                HasSubstr("too large: 100000 x 100000 pixels"), HasSubstr("512 MiB"));
    EXPECT_THAT([&] { DecodePictureFile(huge); }, ThrowsMessage<EDecodeError>(tooLarge));
    EXPECT_THAT([&] { decodePictureBytes(kHugePngHeader, "icon.ico"); },
                ThrowsMessage<EDecodeError>(
                    AllOf(StartsWith("Cannot read picture file icon.ico: "), HasSubstr("too large"))));
}

TEST(DecodeBytes, ErrorsNameTheGivenName)
{
    EXPECT_THAT([] { decodePictureBytes({}, "pack.ico"); },
                ThrowsMessage<EDecodeError>(StartsWith("Cannot read picture file pack.ico: ")));
}

}  // namespace

namespace {

TEST(Samples, EachSampleDecodesAtItsSize)
{
    struct Case {
        const char* file;
        int width;
        int height;
    };
    const std::vector<Case> cases = {{"gradient.jpg", 320, 240},
                                     {"transparent-circle.png", 96, 96},
                                     {"stripes.bmp", 48, 32},
                                     {"portrait.tif", 120, 200}};
    for (const Case& c : cases) {
        const Picture p = DecodePictureFile(std::string(DORVI_SOURCE_DIR "/samples/") + c.file);
        EXPECT_EQ(p.width(), c.width) << c.file;
        EXPECT_EQ(p.height(), c.height) << c.file;
    }
}

TEST(Samples, TransparentCircleShowsOverWhite)
{
    const Picture p = DecodePictureFile(DORVI_SOURCE_DIR "/samples/transparent-circle.png");
    EXPECT_EQ(p.pixel(0, 0), 0xFFFFFFu);    // fully transparent corner
    EXPECT_EQ(p.pixel(48, 48), 0x1679E6u);  // opaque orange centre, (230, 121, 22)
    EXPECT_EQ(DecodePictureFile(DORVI_SOURCE_DIR "/samples/stripes.bmp").pixel(14, 5),
              0x0000FFu);  // red stripe
}

}  // namespace
