// Writes that fail must leave the file that was there; writes through links,
// onto devices and into FIFOs go where a user expects.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/errors.h"
#include "common/file_io.h"
#include "support/child_process.h"
#include "support/small_filesystem.h"
#include "support/temp_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

const std::string kOld = "the good file of yesterday";

void writeOld(const std::string& path)
{
    std::ofstream(path, std::ios::binary) << kOld;
}

std::vector<std::string> namesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What `body` threw under a file-size limit of `limit` bytes, "" for success.
std::string underFileSizeLimit(rlim_t limit, const std::function<void()>& body)
{
    return runInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        return messageOf(body);
    });
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    const std::string path = dir.file("logo.inc");
    writeOld(path);
    const std::string message =
        underFileSizeLimit(2048, [&] { writeFileBytes(path, std::string(19305, 'x')); });
    EXPECT_EQ(message, "Disk full");
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("logo.inc"));
}

TEST(ReplaceFile, AFullFileSystemLeavesTheOldFile)
{
    SmallFilesystem small(64);
    if (!small.valid()) GTEST_SKIP() << "cannot mount a small file system here";
    const std::string path = small.file("logo.inc");
    writeOld(path);
    EXPECT_THAT([&] { writeFileBytes(path, std::string(200000, 'x')); },
                ThrowsMessage<EInOutError>(StrEq("Disk full")));
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_THAT(namesIn(small.path()), ElementsAre("logo.inc"));
}

TEST(ReplaceFile, ReplacesTheTargetOfALinkAndKeepsItsMode)
{
    TempDir dir;
    const std::string target = dir.file("real.inc");
    const std::string link = dir.file("link.inc");
    writeOld(target);
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink("real.inc", link);

    writeFileBytes(link, "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("link.inc", "real.inc"));
}

TEST(ReplaceFile, ANewFileGetsTheModeOfTheUmask)
{
    TempDir dir;
    const mode_t old = ::umask(027);
    writeFileBytes(dir.file("new.inc"), "x");
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("new.inc").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ReplaceFile, ADanglingLinkCreatesItsTarget)
{
    TempDir dir;
    std::filesystem::create_symlink("made.inc", dir.path() / "link.inc");
    writeFileBytes(dir.file("link.inc"), "made");
    EXPECT_EQ(readFile(dir.file("made.inc")), "made");
}

TEST(ReplaceFile, AFifoWithoutReaderFailsAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.inc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A hang would end the test by the alarm's signal instead of by a result.
    const std::string message = underFileSizeLimit(RLIM_INFINITY, [&] {
        ::alarm(10);
        writeFileBytes(fifo, "x");
    });
    EXPECT_EQ(message, "No program reads from this FIFO");
}

TEST(ReplaceFile, AFolderThatTakesNoNewFileStillTakesAWritableFile)
{
    TempDir dir;
    const std::filesystem::path folder = dir.path() / "locked";
    const std::string path = (folder / "logo.inc").string();
    std::filesystem::create_directory(folder);
    writeOld(path);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(path.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    // Root creates files in any folder, so the write runs as nobody.
    const std::string message = runInChild([&] {
        if (::geteuid() == 0 && ::setuid(65534) != 0) return std::string("setuid failed");
        return messageOf([&] { writeFileBytes(path, "new"); });
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(message, "");
    EXPECT_EQ(readFile(path), "new");
}

TEST(ReplaceFile, CreatingInAMissingFolderIsAnInvalidFilename)
{
    TempDir dir;
    const auto failure = replaceFile(dir.file("missing/logo.inc"), "x");
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->creating);
    EXPECT_THAT([&] { writeFileBytes(dir.file("missing/logo.inc"), "x"); },
                ThrowsMessage<EInOutError>(StrEq("Invalid filename")));
}

}  // namespace
