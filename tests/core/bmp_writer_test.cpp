#include "output/bmp_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "common/errors.h"
#include "core/temp_files.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// 3 x 2: rows of 9 bytes need padding, and one coloured pixel shows the byte order.
Picture samplePicture()
{
    Picture p(3, 2);
    p.setPixel(0, 0, 0x00000000);
    p.setPixel(1, 0, 0x00555555);
    p.setPixel(2, 0, 0x00AAAAAA);
    p.setPixel(0, 1, 0x00FFFFFF);
    p.setPixel(1, 1, 0x00332211);  // red 0x11, green 0x22, blue 0x33
    p.setPixel(2, 1, 0x00555555);
    return p;
}

TEST(BmpWriter, RoundTripsThroughQtAt24Bits)
{
    // The command-line tool saves without any application object or display.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TempDir dir;
    const std::string path = dir.file("grey.bmp");
    saveBmpFile(path, samplePicture());

    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 78u);  // 14 + 40 header bytes, two rows of 12, no colour table
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0);

    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 3);
    ASSERT_EQ(image.height(), 2);
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(image.pixel(1, 0), 0xFF555555u);
    EXPECT_EQ(image.pixel(2, 0), 0xFFAAAAAAu);
    EXPECT_EQ(image.pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(1, 1), 0xFF112233u);
    EXPECT_EQ(image.pixel(2, 1), 0xFF555555u);
}

TEST(BmpWriter, ReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.file("grey.bmp");
    std::ofstream(path) << std::string(500, 'x');
    saveBmpFile(path, samplePicture());
    EXPECT_EQ(readFile(path).size(), 78u);
}

TEST(BmpWriter, EmptyPictureWritesNoBytes)
{
    EXPECT_TRUE(bmpBytes(Picture()).empty());
    EXPECT_TRUE(bmpBytes(Picture(0, 5)).empty());

    TempDir dir;
    const std::string fresh = dir.file("new.bmp");
    saveBmpFile(fresh, Picture());
    ASSERT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(std::filesystem::file_size(fresh), 0u);

    const std::string existing = dir.file("old.bmp");
    saveBmpFile(existing, samplePicture());
    saveBmpFile(existing, Picture());
    EXPECT_EQ(std::filesystem::file_size(existing), 0u);
}

TEST(BmpWriter, FullDiskIsAStreamWriteError)
{
    EXPECT_THAT([] { saveBmpFile("/dev/full", samplePicture()); },
                ThrowsMessage<EWriteError>(StrEq("Stream write error")));
}

struct CreateCase {
    std::string name;
    std::string relative;  // below the temporary directory; "" is the directory itself
};

void PrintTo(const CreateCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpCreateErrorTest : public testing::TestWithParam<CreateCase> {};

TEST_P(BmpCreateErrorTest, NamesThePath)
{
    TempDir dir;
    const std::string path =
        GetParam().relative.empty() ? dir.path().string() : dir.file(GetParam().relative);
    EXPECT_THAT([&] { saveBmpFile(path, samplePicture()); },
                ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + path)));
}

INSTANTIATE_TEST_SUITE_P(Paths, BmpCreateErrorTest,
                         testing::Values(CreateCase{"missing_folder", "missing/grey.bmp"},
                                         CreateCase{"path_is_folder", ""}),
                         [](const testing::TestParamInfo<CreateCase>& p) { return p.param.name; });

}  // namespace
