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
#include "support/case_names.h"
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

// Replacing must not let a user do what a direct write would not: each case
// writes `logo.inc` in a folder of its own as an unprivileged user (nobody,
// when the test runs as root), and the file keeps its owner and its links.
struct ProtectedCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    bool ownedByRoot;  // else by the writer; needs root to set up
    bool secondLink;   // "other.inc" is another hard link to the file
    rlim_t fileSizeLimit;
    std::size_t newSize;  // bytes written
    std::string message;  // thrown, "" for none
};

PRINT_CASE_BY_NAME(ProtectedCase);

class ReplaceProtected : public ::testing::TestWithParam<ProtectedCase> {};

TEST_P(ReplaceProtected, WritesOnlyWhatTheUserMayWrite)
{
    const ProtectedCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (c.ownedByRoot && !root) GTEST_SKIP() << "making a file of another user needs root";
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::filesystem::path folder = dir.path() / "shared";
    const std::string path = (folder / "logo.inc").string();
    std::filesystem::create_directory(folder);
    writeOld(path);
    if (c.secondLink) std::filesystem::create_hard_link(path, folder / "other.inc");
    if (root && !c.ownedByRoot) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ::chmod(path.c_str(), c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const std::string newBytes(c.newSize, 'x');
    const std::string message = runInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{c.fileSizeLimit, c.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return std::string("setuid failed");
        return messageOf([&] { writeFileBytes(path, newBytes); });
    });
    ::chmod(folder.c_str(), 0755);

    EXPECT_EQ(message, c.message);
    EXPECT_EQ(readFile(path), c.message.empty() ? newBytes : kOld);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.secondLink) {
        EXPECT_EQ(readFile(folder / "other.inc"), readFile(path));
    }
    for (const std::string& name : namesIn(folder)) {
        EXPECT_NE(name.front(), '.') << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceProtected,
    ::testing::Values(
        // No new file in the folder, so the file is written in place.
        ProtectedCase{"WritableFileInALockedFolder", 0555, 0666, false, false, RLIM_INFINITY, 3, ""},
        ProtectedCase{"ReadOnlyFileInAWritableFolder", 0777, 0444, false, false, RLIM_INFINITY, 3,
                      "File access denied"},
        ProtectedCase{"FileOfAnotherUserInASharedFolder", 0777, 0666, true, false, RLIM_INFINITY, 3, ""},
        ProtectedCase{"HardLinkedFile", 0777, 0666, false, true, RLIM_INFINITY, 3, ""},
        // In place, what cannot be written whole is refused before the old
        // content is cut.
        ProtectedCase{"InPlacePastTheFileSizeLimit", 0555, 0666, false, false, 8192, 20000, "Disk full"},
        ProtectedCase{"HardLinkedPastTheFileSizeLimit", 0777, 0666, false, true, 8192, 20000, "Disk full"}),
    caseName);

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
