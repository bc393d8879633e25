// What every format shares: the file layer's errors, the choice of decoder by
// signature, the size limit, streams, and the fitted path (which passes over
// rows) against the full decode on every sample and fuzz corpus file.
// The formats themselves have a test program each.

#include "input/decode.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/file_io.h"
#include "input/byte_source.h"
#include "input/decode_limits.h"
#include "input/fit.h"
#include "input/icon_reader.h"
#include "support/child_process.h"
#include "support/temp_files.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const std::string kSamples = DORVI_SOURCE_DIR "/samples/";

// Signature, an IHDR claiming 100000 x 100000 RGBA (valid CRC), an empty IDAT, IEND.
const Bytes kHugePngHeader = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                              0x49, 0x48, 0x44, 0x52, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0,
                              0x08, 0x06, 0x00, 0x00, 0x00, 0xA8, 0x52, 0x0B, 0xC8, 0x00, 0x00, 0x00,
                              0x00, 0x49, 0x44, 0x41, 0x54, 0x35, 0xAF, 0x06, 0x1E, 0x00, 0x00, 0x00,
                              0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(DecodeFile, MissingFileIsFileNotFoundAndAPathThroughAFileAnInvalidFilename)
{
    TempDir dir;
    writeFile(dir.file("plain"), "x");
    struct Case {
        std::string path;
        int code;
        const char* message;
    };
    // A path through a regular file cannot name anything: the same answer as
    // the icon reader gives it, by the one errno map.
    for (const Case& c :
         {Case{dir.file("nothing.png"), 2, "File not found"},
          Case{dir.file("nothing/below.png"), 2, "File not found"}, Case{std::string(), 2, "File not found"},
          Case{dir.file("plain") + "/below.png", 3, "Invalid filename"}}) {
        SCOPED_TRACE(c.path);
        try {
            DecodePictureFile(c.path);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.message);
        }
        IconReader reader;
        EXPECT_THAT([&] { reader.readFile(c.path); }, ThrowsMessage<EInOutError>(StrEq(c.message)));
    }
}

TEST(DecodeFile, DirectoryAndUnreadableFileCannotBeOpened)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_THAT([&] { DecodePictureFile(folder); },
                ThrowsMessage<EFOpenError>(StrEq("Cannot open file " + folder)));

    const std::string locked = dir.file("locked.png");
    fs::copy_file(kSamples + "transparent-circle.png", locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Root reads files whatever their mode, so the read runs as nobody.
    const std::string message = runInChild([&] {
        if (::geteuid() == 0 && ::setuid(65534) != 0) return std::string("setuid failed");
        return messageOf([&] { DecodePictureFile(locked); });
    });
    EXPECT_EQ(message, "Cannot open file " + locked);
}

TEST(DecodeFile, NoDescriptorLeftIsTooManyOpenFiles)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's runtime needs descriptors of its own";
#endif
    // Blaming the file ("Cannot open file") would send the user to the wrong place.
    const std::string message = runInChild([] {
        while (::dup(0) >= 0) {
        }
        return messageOf([] { DecodePictureFile(kSamples + "transparent-circle.png"); });
    });
    EXPECT_EQ(message, "Too many open files");
}

TEST(DecodeFile, ContentThatIsNoPictureNamesPathAndReason)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"notes.png", "hello\n"},
        {"empty.bmp", ""},
        {"riff-not-webp.webp", std::string("RIFF\x04\0\0\0WAVE", 12)},
        {"two-bytes.jpg", "\xff\xd8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file(c.name), c.bytes);
        EXPECT_THAT([&] { DecodePictureFile(dir.file(c.name)); },
                    ThrowsMessage<EDecodeError>(StrEq("Cannot read picture file " + dir.file(c.name) +
                                                      ": Unsupported image format")));
    }
}

TEST(DecodeFile, FormatIsToldByContentNotByName)
{
    TempDir dir;
    const std::string disguised = dir.file("circle.jpg");
    fs::copy_file(kSamples + "transparent-circle.png", disguised);
    EXPECT_EQ(DecodePictureFile(disguised), DecodePictureFile(kSamples + "transparent-circle.png"));
}

TEST(DecodeFile, PictureOverTheLimitIsRefusedBeforeAllocation)
{
    TempDir dir;
    const std::string huge = dir.file("huge.png");
    writeFile(huge, std::string(kHugePngHeader.begin(), kHugePngHeader.end()));
    const auto tooLarge =
        StrEq("Cannot read picture file " + huge +
              ": Picture too large: 100000 x 100000 pixels exceed the decoding limit of 512 MiB");
    EXPECT_THAT([&] { DecodePictureFile(huge); }, ThrowsMessage<EDecodeError>(tooLarge));
    const FileSource source(huge);
    EXPECT_THAT([&] { openPictureDecoder(source, huge); }, ThrowsMessage<EDecodeError>(tooLarge));
    EXPECT_THAT([&] { decodePictureBytes(kHugePngHeader, "icon.ico"); },
                ThrowsMessage<EDecodeError>(
                    AllOf(StartsWith("Cannot read picture file icon.ico: "), HasSubstr("too large"))));
}

// The web build has neither threads nor FIFOs to write from.
#ifndef __EMSCRIPTEN__
TEST(DecodeFile, PipeWithAWriterIsReadWhole)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = readFile(kSamples + "gradient.jpg");
    // Opened for reading and writing, the FIFO has its writer before the
    // decoder opens it (Linux allows this), so no read can find it writerless.
    // A second reader that never reads keeps what was written in the pipe
    // when the writer is done before the decoder opens it: a pipe that loses
    // its last reader and writer drops its data.
    const int fd = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(keep, 0);
    ::signal(SIGPIPE, SIG_IGN);
    std::jthread writer([&] {
        // Small pieces, so the reader meets the end of what has arrived many times.
        for (std::size_t at = 0; at < bytes.size(); at += 1000)
            if (::write(fd, bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at)) < 0) break;
        ::close(fd);
    });
    Picture fromPipe;
    EXPECT_NO_THROW(fromPipe = DecodePictureFile(fifo));
    EXPECT_EQ(fromPipe, DecodePictureFile(kSamples + "gradient.jpg"));
    ::close(keep);
}

// A stream without end stops at the stream limit with a message that says
// so, not as a file that ends there: a JPEG of endless APP1 segments from a
// writer that goes on until its reader has gone.
TEST(DecodeFile, AStreamPastTheLimitIsRefusedAsSuch)
{
    TempDir dir;
    const std::string fifo = dir.file("endless.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        std::string segment("\xFF\xE1\xFF\xFF", 4);
        segment.resize(2 + 0xFFFF, 'x');
        if (fd < 0 || ::write(fd, "\xFF\xD8", 2) != 2) ::_exit(1);
        while (::write(fd, segment.data(), segment.size()) > 0) {
        }
        ::_exit(0);
    }
    const std::uint64_t saved = decodeLimits().maxStreamBytes;
    decodeLimits().maxStreamBytes = std::uint64_t{1} << 20;
    waitForFifoWriters(true);
    EXPECT_THAT(
        [&] { DecodePictureFile(fifo); },
        ThrowsMessage<Error>(HasSubstr("the stream goes on past the 1 MiB read from a pipe or device")));
    waitForFifoWriters(false);
    decodeLimits().maxStreamBytes = saved;
    int status = 0;
    ::waitpid(writer, &status, 0);
}
#endif

TEST(Samples, EachSampleDecodes)
{
    // scripts/make-samples may draw the samples again: each must decode,
    // whatever it shows and whatever its size.
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        if (entry.path().extension() == ".ico") continue;
        SCOPED_TRACE(entry.path().string());
        const Picture p = DecodePictureFile(entry.path().string());
        EXPECT_GT(p.width(), 0);
        EXPECT_GT(p.height(), 0);
        ++pictures;
    }
    EXPECT_GE(pictures, 4);
}

// The fitted path or its error, and the full decode fitted afterwards or its error.
std::string fitted(const ByteSource& source, Picture& fit,
                   const FitOptions& options = frameOnly(kWindowFrame))
{
    try {
        FitPicture(*openPictureDecoder(source, "file"), fit, options);
    } catch (const Error& e) {
        return e.what();
    }
    return "picture";
}

std::string fullThenFitted(const ByteSource& source, Picture& fit,
                           const FitOptions& options = frameOnly(kWindowFrame))
{
    try {
        FitPicture(readAllRows(*openPictureDecoder(source, "file")), fit, options);
    } catch (const Error& e) {
        return e.what();
    }
    return "picture";
}

TEST(FittedPath, EqualsTheFullDecodeOnEverySampleAndCorpusFile)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kSamples))
        if (entry.path().extension() != ".ico") files.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(DORVI_SOURCE_DIR "/fuzz/corpus/decode"))
        files.push_back(entry.path());
    ASSERT_GT(files.size(), 20u);
    int pictures = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = readFile(file);
        const MemorySource source({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        Picture viaRows;
        Picture viaPicture;
        const std::string outcome = fitted(source, viaRows);
        EXPECT_EQ(outcome, fullThenFitted(source, viaPicture));
        if (outcome == "picture") {
            EXPECT_TRUE(viaRows == viaPicture);
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 4);  // the samples at least
}

// Every fit mode, turn, flip and anchor reads the same pixels from the rows
// a decoder hands out (with its sample grid turned too) as from the whole
// picture: some option sets of a fixed seed on each sample and corpus file.
TEST(FittedPath, EqualsTheFullDecodeWithEveryFitOption)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kSamples))
        if (entry.path().extension() != ".ico") files.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(DORVI_SOURCE_DIR "/fuzz/corpus/decode"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::mt19937 random(31);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int compared = 0;
    for (const fs::path& file : files) {
        const std::string bytes = readFile(file);
        const MemorySource source({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        for (int round = 0; round < 4; ++round) {
            FitOptions options = frameOnly({1 + pick(300), 1 + pick(300)});
            options.mode = static_cast<FitMode>(pick(5));
            options.orientation = {.rotate = 90 * pick(4), .flipH = pick(2) == 1, .flipV = pick(2) == 1};
            options.anchor = static_cast<Anchor>(pick(9));
            SCOPED_TRACE(file.string() + " round " + std::to_string(round));
            Picture viaRows;
            Picture viaPicture;
            const std::string outcome = fitted(source, viaRows, options);
            EXPECT_EQ(outcome, fullThenFitted(source, viaPicture, options));
            if (outcome != "picture") continue;
            EXPECT_TRUE(viaRows == viaPicture);
            ++compared;
        }
    }
    EXPECT_GT(compared, 16);
}

}  // namespace
