#include "output/bmp_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "common/errors.h"
#include "input/decode.h"
#include "support/case_names.h"
#include "support/temp_files.h"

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

TEST(BmpWriter, WritesA24BitFileByteForByte)
{
    TempDir dir;
    const std::string path = dir.file("grey.bmp");
    saveBmpFile(path, samplePicture());

    // 14 + 40 header bytes, no colour table, two rows of 9 bytes padded to 12,
    // bottom row first, blue green red. The resolution (100 dpi) is fixed, so
    // the window and the command line write the same bytes.
    const std::string expected = std::string("BM\x4E\0\0\0\0\0\0\0\x36\0\0\0", 14) +
                                 std::string(
                                     "\x28\0\0\0\x03\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x18\0\0\0"
                                     "\x61\x0F\0\0\x61\x0F\0\0\0\0\0\0\0\0\0\0",
                                     40) +
                                 std::string("\xFF\xFF\xFF\x33\x22\x11\x55\x55\x55\0\0\0", 12) +
                                 std::string("\0\0\0\x55\x55\x55\xAA\xAA\xAA\0\0\0", 12);
    EXPECT_EQ(readFile(path), expected);
    // And our own reader takes it back pixel for pixel.
    EXPECT_EQ(DecodePictureFile(path), samplePicture());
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

PRINT_CASE_BY_NAME(CreateCase);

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
                         caseName);

}  // namespace
