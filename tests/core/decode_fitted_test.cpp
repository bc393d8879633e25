// The fitted decode, a path of its own for speed, against the general path it
// stands for: FitPicture over DecodePictureFile must give the same pixels and
// the same errors for every layout the reader hands out.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <typeinfo>

#include "convert/pipeline.h"
#include "input/decode.h"
#include "input/fit.h"

namespace {

// The layout is the one the noise has in memory before saving; the file format is handed to Qt's
// writer and, in lower case, becomes the file's extension.
struct FittedCase {
    const char* name;
    int width;
    int height;
    QImage::Format layout;
    const char* fileFormat;
};

// Noise with some partly transparent pixels, in the requested layout.
QImage noise(int width, int height, QImage::Format layout)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(17);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<std::uint32_t>(random());
            // The top byte of the random value picks the alpha. Below 64, about a quarter of the
            // pixels, it is multiplied by 4, giving 0 to 252 (10 becomes 40); the rest are opaque.
            const std::uint32_t alpha = (v >> 24) < 64 ? (v >> 24) * 4 : 0xFF;
            row[x] = (alpha << 24) | (v & 0xFFFFFFu);
        }
    }
    // Layouts without an alpha channel lose the transparency here, so only the ARGB32 and RGBA64
    // cases keep it.
    return image.convertToFormat(layout);
}

const FittedCase kCases[] = {
    {"opaque PNG wider than the frame", 640, 480, QImage::Format_RGB32, "PNG"},
    {"opaque PNG smaller than the frame", 50, 40, QImage::Format_RGB32, "PNG"},
    {"one pixel", 1, 1, QImage::Format_RGB32, "PNG"},
    {"one column taller than the frame", 1, 500, QImage::Format_RGB32, "PNG"},
    {"PNG with partial transparency", 300, 500, QImage::Format_ARGB32, "PNG"},
    {"TIFF read back premultiplied", 400, 300, QImage::Format_ARGB32, "TIFF"},
    {"JPEG", 1000, 700, QImage::Format_RGB32, "JPEG"},
    {"JPEG above the huge-page size", 1600, 1400, QImage::Format_RGB32, "JPEG"},
    {"grey PNG", 500, 400, QImage::Format_Grayscale8, "PNG"},
    {"indexed PNG", 300, 300, QImage::Format_Indexed8, "PNG"},
    {"16-bit PNG with transparency", 260, 200, QImage::Format_RGBA64, "PNG"},
    {"BMP", 333, 222, QImage::Format_RGB32, "BMP"},
};

TEST(DecodeFitted, GivesTheGeneralPathsPixels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const FittedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The running index keeps the names apart where cases share a format: case0.png, case1.png
        // and so on.
        const std::string path =
            dir.filePath(QStringLiteral("case%1.%2").arg(index++).arg(QString(c.fileFormat).toLower()))
                .toStdString();
        // Both paths read this one saved file, so what JPEG loses in saving cannot make them
        // differ.
        ASSERT_TRUE(noise(c.width, c.height, c.layout).save(QString::fromStdString(path), c.fileFormat));

        Picture expected;
        FitPicture(DecodePictureFile(path), expected);
        const Picture fitted = loadFittedPicture(path);
        // The sizes are compared on their own because the pixel check below reports no more than
        // true or false.
        EXPECT_EQ(fitted.width(), expected.width());
        EXPECT_EQ(fitted.height(), expected.height());
        EXPECT_TRUE(fitted == expected);
    }
}

// The type is part of the result, so two exceptions with equal text but different classes do not
// pass as the same. Catching by reference makes typeid name the class actually thrown.
std::string messageOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        return typeid(e).name() + std::string(": ") + e.what();
    }
    return "no error";
}

TEST(DecodeFitted, FailsAsTheGeneralPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string garbage = dir.filePath(QStringLiteral("garbage.png")).toStdString();
    std::ofstream(garbage) << "no picture here";
    // Three ways to fail: no such file, a file that holds no picture, and a folder in place of a
    // file.
    for (const std::string& path : {dir.filePath(QStringLiteral("missing.png")).toStdString(), garbage,
                                    dir.path().toStdString()}) {
        SCOPED_TRACE(path);
        const std::string general = messageOf([&] { DecodePictureFile(path); });
        // Without this, two paths that both succeeded would agree on "no error" and pass.
        EXPECT_NE(general, "no error");
        EXPECT_EQ(messageOf([&] { loadFittedPicture(path); }), general);
    }
}

}  // namespace
