/*
 * Pins down the small rules that names, errors, colours and pictures follow. Rules with many cases
 * sit in tables, and a loop feeds each row to the function under test; EXPECT checks let the loop
 * go on after a failed row. The error tests follow a failure from errno to a code, from the code
 * to its text, and then to the closing full stop. The picture tests write, resize and read back
 * one object, so the order of their steps matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/color.h"
#include "common/errors.h"
#include "common/names.h"
#include "common/picture.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;

namespace {

// The folder part is cut off first, at the last "/", backslash or ":", whichever platform runs the
// test. Then the first dot ends the base name: "mixed\dir/sub:last.tar.gz" gives "last.tar.gz",
// then "last". A name that starts with a dot therefore has an empty base name.
TEST(Names, BaseNameIsFileNameUpToFirstDot)
{
    struct Case {
        const char* path;
        const char* fileName;
        const char* baseName;
    };
    const std::vector<Case> cases = {
        {"cat.small.png", "cat.small.png", "cat"},
        {".png", ".png", ""},
        {"README", "README", "README"},
        {"", "", ""},
        {"/home/anna/pics/cat.jpg", "cat.jpg", "cat"},
        {"D:\\pics\\cat.jpg", "cat.jpg", "cat"},
        {"D:cat.jpg", "cat.jpg", "cat"},
        {"/srv/a.b/photo", "photo", "photo"},  // a dot in a folder is not the name's
        {"mixed\\dir/sub:last.tar.gz", "last.tar.gz", "last"},
        {"/trailing/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNamePart(c.path), c.fileName) << c.path;
        EXPECT_EQ(baseNameOf(c.path), c.baseName) << c.path;
    }
}

// Unlike the base name, the extension starts at the last dot: "photo.ico.png" is a ".png" and no
// icon. It keeps its dot and its case, while the icon check ignores case. A trailing blank belongs
// to the extension, so "photo.ico " is no icon.
TEST(Names, ExtensionAndIconTest)
{
    struct Case {
        const char* path;
        const char* extension;
        bool icon;
    };
    const std::vector<Case> cases = {
        {"photo.ico", ".ico", true},
        {"photo.Ico", ".Ico", true},
        {"photo.ICO", ".ICO", true},
        {"/x/y/photo.iCo", ".iCo", true},
        {"photo.ico.png", ".png", false},
        {"photo.icon", ".icon", false},
        {"photo", "", false},
        {"dir.ico/photo", "", false},  // a separator after the dot: no extension
        {"dir.ico\\photo", "", false},
        {"C.ico:photo", "", false},
        {".ico", ".ico", true},
        {"photo.ico ", ".ico ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extensionOf(c.path), c.extension) << c.path;
        EXPECT_EQ(isIconPath(c.path), c.icon) << c.path;
    }
}

TEST(Errors, EachCodeHasItsMessage)
{
    struct Case {
        int code;
        const char* message;
    };
    // Codes without a text of their own, zero and negative ones included, fall back to "I/O error"
    // and the number.
    const std::vector<Case> cases = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {0, "I/O error 0"},
        {-7, "I/O error -7"},
    };
    for (const Case& c : cases) {
        const EInOutError e(c.code);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_STREQ(e.what(), c.message) << c.code;
    }
}

TEST(Errors, ErrnoMapsToFileLayerCodes)
{
    struct Case {
        int err;
        int code;
    };
    // Several errno values share one code, such as ENOSPC, EDQUOT and EFBIG for a full disk. EBUSY
    // and EXDEV get codes that have no text, so their message is the numbered one.
    const std::vector<Case> cases = {
        {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},  {EINVAL, 3}, {EMFILE, 4},
        {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},        {EROFS, 5},  {EISDIR, 5}, {ENOSPC, 101},
        {EDQUOT, 101}, {EFBIG, 101}, {EBUSY, 16},       {EXDEV, 18},
    };
    for (const Case& c : cases) EXPECT_EQ(EInOutError::codeFromErrno(c.err), c.code) << "errno " << c.err;

    const EInOutError denied = EInOutError::fromErrno(EACCES);
    EXPECT_EQ(denied.code(), 5);
    EXPECT_STREQ(denied.what(), "File access denied");
    EXPECT_STREQ(EInOutError::fromErrno(EBUSY).what(), "I/O error 16");
    // Unmapped errno values that equal a code of the table keep their own message.
    EXPECT_STREQ(EInOutError::fromErrno(EIO).what(), "I/O error 5");
    // On Linux EIO is 5 and EINTR is 4, which as codes read "File access denied" and "Too many
    // open files". Looking up the text by number alone would report the wrong cause.
    EXPECT_STREQ(EInOutError::fromErrno(EINTR).what(), "I/O error 4");
}

TEST(Errors, OtherMessagesCarryTheirContext)
{
    EXPECT_STREQ(EFOpenError("/p/a.png").what(), "Cannot open file /p/a.png");
    EXPECT_STREQ(EFCreateError("/p/a.bmp").what(), "Cannot create file /p/a.bmp");
    EXPECT_STREQ(EWriteError().what(), "Stream write error");
    EXPECT_STREQ(EDecodeError("/p/a.png", "Unsupported image format").what(),
                 "Cannot read picture file /p/a.png: Unsupported image format");
    // Every one reaches the display through the common base.
    EXPECT_THROW(throw EFOpenError("x"), Error);
    EXPECT_THROW(throw EInOutError(2), std::runtime_error);
}

TEST(Errors, FullStopOnlyAfterCharactersAboveDot)
{
    struct Case {
        const char* message;
        const char* shown;
    };
    // Only the last byte decides: a stop is added when it is greater than "." (0x2E). So ":"
    // (0x3A) gets one, while "!" (0x21) and a blank (0x20) do not. The byte 0xA4 must be compared
    // as unsigned; as a signed char it would be negative and get no stop.
    const std::vector<Case> cases = {
        {"", ""},
        {"File not found", "File not found."},
        {"I/O error 32", "I/O error 32."},
        {"Ends with colon:", "Ends with colon:."},
        {"Ends with slash/", "Ends with slash/."},  // "/" is the code just above "."
        {"Done.", "Done."},
        {"Trailing blank ", "Trailing blank "},
        {"Bang!", "Bang!"},
        {"(paren)", "(paren)"},
        {"dash-", "dash-"},
        {"comma,", "comma,"},
        {"umlaut \xC3\xA4", "umlaut \xC3\xA4."},  // bytes above 127 count as above "."
    };
    for (const Case& c : cases) EXPECT_EQ(withFullStop(c.message), c.shown) << '"' << c.message << '"';
}

TEST(Colors, ChannelsSitRedLow)
{
    // Red fills bits 0 to 7, green 8 to 15 and blue 16 to 23: 0x11 + (0x22 << 8) + (0x33 << 16) =
    // 0x332211.
    EXPECT_EQ(rgb(0x11, 0x22, 0x33), 0x332211u);
    EXPECT_EQ(redOf(0x332211u), 0x11);
    EXPECT_EQ(greenOf(0x332211u), 0x22);
    EXPECT_EQ(blueOf(0x332211u), 0x33);
    EXPECT_EQ(greyColor(85), 0x555555u);
    EXPECT_EQ(greyColor(255), kWhite);
}

TEST(PictureTest, StoresValuesExactlyAndGuardsItsEdges)
{
    Picture p(3, 2);
    EXPECT_THAT(p.pixels(), Each(Eq(kWhite)));
    p.setPixel(2, 1, 1u);  // a mask mark, not a colour: must read back unchanged
    p.setPixel(0, 0, 0xFF000000u);
    EXPECT_EQ(p.pixel(2, 1), 1u);
    EXPECT_EQ(p.pixel(0, 0), 0xFF000000u);
    // One step beyond each of the four edges. A read there gives kInvalidColor and a write is
    // dropped.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {3, 0}, {0, 2}}) {
        EXPECT_EQ(p.pixel(x, y), kInvalidColor) << x << ", " << y;
        p.setPixel(x, y, 7u);
    }
    // Pixels lie row by row, so (2, 1) is element 1 * 3 + 2 = 5. An unguarded write to (3, 0)
    // would land on element 3, the start of the next row, and show up here as 7.
    EXPECT_THAT(p.pixels(), ElementsAre(0xFF000000u, kWhite, kWhite, kWhite, kWhite, 1u));
    EXPECT_EQ(p.row(1)[2], 1u);
}

TEST(PictureTest, ResizeRefillsAndRejectsNegativeSides)
{
    // Filled with 0 rather than white, so that a pixel surviving the resize would be noticed.
    Picture p(2, 2, 0u);
    p.resize(3, 1);
    EXPECT_EQ(p, Picture(3, 1, kWhite));
    // A side of zero is allowed: the picture is empty but keeps its width of 3, and even (0, 0) is
    // then outside it.
    p.resize(3, 0);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(p.pixel(0, 0), kInvalidColor);
    EXPECT_THROW(p.resize(-1, 4), Error);
    EXPECT_TRUE(Picture().empty());
}

}  // namespace
