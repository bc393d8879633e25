// dorvi-convert against hostile inputs and failing outputs, run as a user
// runs it: every case ends with its message and exit status, never with a
// signal, within a time limit and an address-space limit, and its peak memory
// stays small (printed, so that it can be watched).

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "output/include_format.h"
#include "output/include_writer.h"
#include "support/case_names.h"
#include "support/hostile_files.h"
#include "support/icon_builder.h"
#include "support/small_filesystem.h"
#include "support/temp_files.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Set to valgrind's path, every run goes through its memcheck, which fails
// the run (exit 99 and a report on standard error) on a read of memory that
// nothing wrote. Limits of time and memory are then valgrind's to keep.
const char* const kMemcheck = std::getenv("DORVI_MEMCHECK");
constexpr int kMemcheckExit = 99;

// The address sanitizer and valgrind reserve far more address space than a
// run may have; there the bounds are theirs.
bool addressSpaceLimited()
{
    return !kAddressSanitizer && kMemcheck == nullptr;
}

// Generous bounds: a case that needs more is stuck or allocating what a header claims.
constexpr unsigned kTimeLimitSeconds = 60;
constexpr rlim_t kAddressSpaceLimit = rlim_t{1} << 30;
constexpr long kPeakLimitKiB = 200 * 1024;

struct RunResult {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
    // The child's peak resident size. Linux counts the test process's own
    // size at the fork into it as well, so this is an upper bound.
    long peakKiB = 0;
};

// What standard output is: a new file (or `stdoutPath`), a log that a shell
// appends to (">>", holding kLogLine), or a pipe that the test reads.
enum class Stdout { File, Log, Pipe };
const std::string kLogLine = "earlier line\n";

// What a run meets besides its arguments.
struct RunSetup {
    Stdout stdoutKind = Stdout::File;
    // Sent once a temporary file of the run is being written, caught there
    // by stopping the run while the file exists.
    int stopSignal = 0;
    // A FIFO in the folder whose reader leaves once the pipe is full.
    std::string fifoReaderLeaves = {};
    // A file of the folder whose bytes come through a pipe on standard input
    // (at most a pipe's 64 KiB).
    std::string stdinFile = {};
};

// A temporary file of the writer: ".NAME.inc.PID-N".
bool isTemporaryName(const std::string& name)
{
    return name.size() > 1 && name[0] == '.' && name.find(".inc.") != std::string::npos;
}

// Stops the run `pid` at each file created in `dir` that is a temporary;
// when it still exists there, sends `sig` and lets the run go on into it.
void signalMidWrite(pid_t pid, int watch, const std::string& dir, int sig)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) == 0) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return;  // ended before any temporary was caught
            continue;
        }
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || !isTemporaryName(event->name)) continue;
            ::kill(pid, SIGSTOP);
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
            if (info.si_code == CLD_STOPPED && std::filesystem::exists(dir + "/" + event->name)) {
                ::kill(pid, sig);
                ::kill(pid, SIGCONT);
                return;
            }
            ::kill(pid, SIGCONT);
            if (info.si_code != CLD_STOPPED) return;
        }
    }
}

// Holds a FIFO's read end until its pipe is full, then closes it, so that the
// writer is left without a reader in the middle of its output.
void leaveFullFifo(int reader)
{
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    int queued = 0;
    for (int waited = 0; waited < 60000 && (::ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity);
         ++waited)
        ::usleep(1000);
    ::close(reader);
}

// Runs dorvi-convert in `dir` with `args`; standard output goes to `stdoutPath`
// (a file of the run when empty).
RunResult runConvert(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& stdoutPath = {}, rlim_t fileSizeLimit = RLIM_INFINITY,
                     rlim_t addressSpace = kAddressSpaceLimit, const RunSetup& setup = {})
{
    const std::string cwd = dir.path().string();
    const std::string outPath = stdoutPath.empty() ? cwd + "/.stdout" : stdoutPath;
    const std::string errPath = cwd + "/.stderr";
    const std::string input = setup.stdinFile.empty() ? "" : readFile(dir.file(setup.stdinFile));
    if (setup.stdoutKind == Stdout::Log) ::writeFile(outPath, kLogLine);
    int outPipe[2] = {-1, -1};
    if (setup.stdoutKind == Stdout::Pipe && ::pipe(outPipe) != 0) return {};
    const int watch = setup.stopSignal != 0 ? ::inotify_init1(IN_CLOEXEC) : -1;
    if (watch >= 0) ::inotify_add_watch(watch, cwd.c_str(), IN_CREATE);
    const int fifoReader = setup.fifoReaderLeaves.empty()
                               ? -1
                               : ::open(dir.file(setup.fifoReaderLeaves).c_str(), O_RDONLY | O_NONBLOCK);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!setup.stdinFile.empty()) {
            int ends[2];
            if (pipe(ends) != 0 ||
                write(ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
                close(ends[1]) != 0 || dup2(ends[0], 0) < 0)
                _exit(126);
        }
        const int out = setup.stdoutKind == Stdout::Pipe ? outPipe[1]
                        : setup.stdoutKind == Stdout::Log
                            ? open(outPath.c_str(), O_WRONLY | O_APPEND)
                            : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (outPipe[0] >= 0) close(outPipe[0]);
        if (fifoReader >= 0) close(fifoReader);
        // As a terminal's user has them, whatever the test runner ignores.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        // The address sanitizer reserves terabytes of address space, so there
        // the bound is its own resident-memory watchdog instead.
        if (kAddressSanitizer) {
            setenv("ASAN_OPTIONS", "detect_leaks=0:hard_rss_limit_mb=2048", 1);
        } else if (kMemcheck == nullptr) {
            const rlimit limit{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        const rlimit fileSize{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        alarm(kMemcheck ? 20 * kTimeLimitSeconds
                        : kTimeLimitSeconds);  // survives exec: a hang ends with SIGALRM
        std::vector<std::string> prefix;
        if (kMemcheck != nullptr) {
            prefix = {kMemcheck, "--tool=memcheck", "--quiet", "--leak-check=no",
                      "--error-exitcode=" + std::to_string(kMemcheckExit)};
        }
        prefix.push_back(DORVI_CONVERT);
        std::vector<char*> argv;
        for (std::string& p : prefix) argv.push_back(p.data());
        std::string program = prefix.front();
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    RunResult run;
    if (outPipe[0] >= 0) {
        ::close(outPipe[1]);
        char buffer[65536];
        for (ssize_t n; (n = ::read(outPipe[0], buffer, sizeof buffer)) > 0;)
            run.out.append(buffer, static_cast<std::size_t>(n));
        ::close(outPipe[0]);
    }
    if (fifoReader >= 0) leaveFullFifo(fifoReader);
    if (watch >= 0) {
        if (pid > 0) signalMidWrite(pid, watch, cwd, setup.stopSignal);
        ::close(watch);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    if (stdoutPath.empty() && setup.stdoutKind != Stdout::Pipe) run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

void writeFile(const TempDir& dir, const std::string& name, const hostile::Bytes& bytes)
{
    ::writeFile(dir.file(name), bytes);
}

hostile::Bytes iconWithCount(std::uint16_t count)
{
    return icon_builder::IconFile().add(icon_builder::bitmapEntry({2, 2, 32})).count(count).bytes();
}

// Every file the cases name, made once per case in its own folder.
void makeFiles(const TempDir& dir)
{
    writeFile(dir, "good.png", testpics::pngFile(hostile::samplePicture()));
    writeFile(dir, "empty.png", {});
    writeFile(dir, "bomb.png", hostile::pngClaiming(100000, 100000));
    writeFile(dir, "interlaced.png", hostile::pngClaiming(8192, 8192, true));
    writeFile(dir, "progressive.jpg", hostile::progressiveJpegClaiming(11000, 11000));
    writeFile(dir, "strips.tif", hostile::tiffWithStrips(16, 16, 0x40000000));
    writeFile(dir, "empty.ico", {});
    hostile::Bytes large = iconWithCount(1);
    large.resize(524289, 0x55);
    writeFile(dir, "large.ico", large);
    writeFile(dir, "many.ico", iconWithCount(0xFFFF));
    icon_builder::Entry bombEntry;
    bombEntry.width = 16;
    bombEntry.height = 16;
    bombEntry.bitCount = 32;
    bombEntry.data = hostile::pngClaiming(100000, 100000);
    writeFile(dir, "bomb.ico", icon_builder::IconFile().add(bombEntry).bytes());
    // 11000 x 11000 PNG entries: 484 MB each as whole pictures.
    icon_builder::Entry bigEntry = bombEntry;
    bigEntry.data = hostile::pngClaiming(11000, 11000);
    const hostile::Bytes bigIcon = icon_builder::IconFile().add(bigEntry).bytes();
    for (int i = 0; i < 4; ++i) writeFile(dir, "big" + std::to_string(i) + ".ico", bigIcon);
    writeFile(dir, "widetile.tif", hostile::tiffWithOneBlock(1, 1, 1u << 30, 8, 1));
    writeFile(dir, "widetile16.tif", hostile::tiffWithOneBlock(1, 1, 1u << 30, 16, 3));
    writeFile(dir, "widestrip.tif", hostile::tiffWithOneBlock(1u << 27, 1, 0, 8, 1));
    std::filesystem::create_directory(dir.path() / "folder.png");
    std::filesystem::create_directory(dir.path() / "folder.ico");
    mkfifo(dir.file("pipe.ico").c_str(), 0600);
    mkfifo(dir.file("pipe.inc").c_str(), 0600);
    mkfifo(dir.file("pipe.png").c_str(), 0600);
    // Files that a case must leave exactly as they were.
    std::filesystem::copy_file(dir.file("good.png"), dir.file("in.png"));
    std::filesystem::create_hard_link(dir.file("in.png"), dir.file("hard.png"));
    writeFile(dir, "in.bmp", testpics::bmpFile(hostile::samplePicture(), {}));
    writeFile(dir, "old.inc", hostile::Bytes(100, 'o'));
    ::writeFile(dir.file("logo.inc"), includeText(GreyPicture(5, 3, kWhiteLevel), "logo", "logo"));
    // Pictures whose outputs take a while to write, and a FIFO that takes one.
    static const hostile::Bytes largePng = hostile::blackPng(1000, 1000);
    static const hostile::Bytes hugePng = hostile::blackPng(2048, 2048);
    writeFile(dir, "large.png", largePng);
    writeFile(dir, "huge.png", hugePng);
    for (const char* name : {"huge2.png", "huge3.png", "huge4.png", "huge5.png", "huge6.png"})
        std::filesystem::create_hard_link(dir.file("huge.png"), dir.file(name));
    mkfifo(dir.file("large.inc").c_str(), 0600);
    // A Unix socket's file, which stays after its socket is closed.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = dir.file("sock.inc");
    std::strncpy(address.sun_path, sockPath.c_str(), sizeof address.sun_path - 1);
    ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(sock);
}

// Files of tens of MB, made only for the cases that name them.
void makeLargeFiles(const TempDir& dir, const std::vector<std::string>& args)
{
    const auto named = [&](const char* name) {
        return std::find(args.begin(), args.end(), name) != args.end();
    };
    if (named("newlines.inc"))
        ::writeFile(dir.file("newlines.inc"), std::string(std::size_t{16} << 20, '\n'));
    if (named("frame4096.inc")) {
        // What --frame 4096x4096 --size-bytes 2 writes from a picture at least
        // that large, every level on every row.
        GreyPicture grey(4096, 4096);
        for (int y = 0; y < grey.height(); ++y) {
            for (int x = 0; x < grey.width(); ++x)
                grey.setLevel(x, y, static_cast<std::uint8_t>((x + y) % 4));
        }
        PixelLayout sixteenBitSizes;
        sixteenBitSizes.sizeBytes = 2;
        ::writeFile(dir.file("frame4096.inc"),
                    includeText(grey, "photo.png", "frame4096", IncludeLayout(sixteenBitSizes)));
    }
}

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // standard error, exactly, or its start when errPrefix
    std::string stdoutPath = {};
    bool errPrefix = false;
    std::string untouched = {};  // a file of makeFiles that must keep its bytes
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpace = kAddressSpaceLimit;  // other than the default: skipped under the address sanitizer
    RunSetup setup = {};
    // When set, standard output must hold what these arguments write to
    // standard output (after the log's line for Stdout::Log)...
    std::vector<std::string> sameOutAs = {};
    // ... or to this file of the folder.
    std::string sameOutAsFile = {};
    std::string made = {};  // a file the run must have written
    int signal = 0;         // the signal that ends the run, 0 for an exit
};

PRINT_CASE_BY_NAME(CliCase);

const std::string kLongName = std::string(300, 'n') + ".inc";

}  // namespace

class HostileCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(HostileCli, EndsWithItsMessageWithinBounds)
{
    const CliCase& c = GetParam();
    if (!addressSpaceLimited() && c.addressSpace != kAddressSpaceLimit)
        GTEST_SKIP() << "no address-space limit under the address sanitizer or valgrind";
    // Valgrind writes files of its own, which a small file-size limit stops.
    if (kMemcheck != nullptr && c.fileSizeLimit != RLIM_INFINITY)
        GTEST_SKIP() << "file-size limit under valgrind";
    TempDir dir;
    makeFiles(dir);
    makeLargeFiles(dir, c.args);
    const std::string before = c.untouched.empty() ? "" : readFile(dir.file(c.untouched));
    const RunResult run = runConvert(dir, c.args, c.stdoutPath, c.fileSizeLimit, c.addressSpace, c.setup);
    if (!c.untouched.empty()) {
        EXPECT_EQ(readFile(dir.file(c.untouched)), before) << c.untouched << " changed";
    }
    std::printf("peak memory of %s: %ld KiB\n", c.name, run.peakKiB);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(isTemporaryName(entry.path().filename())) << entry.path() << " left behind";
    ASSERT_EQ(run.signal, c.signal) << run.err;
    if (!c.sameOutAs.empty()) {
        const RunResult reference = runConvert(dir, c.sameOutAs);
        const std::string expected =
            c.sameOutAsFile.empty() ? reference.out : readFile(dir.file(c.sameOutAsFile));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(run.out, (c.setup.stdoutKind == Stdout::Log ? kLogLine : "") + expected);
    }
    if (!c.made.empty()) {
        EXPECT_TRUE(std::filesystem::exists(dir.file(c.made))) << c.made;
    }
    if (c.signal != 0) return;
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.errPrefix) {
        EXPECT_THAT(run.err, StartsWith(c.err));
    } else {
        EXPECT_EQ(run.err, c.err);
    }
    if (addressSpaceLimited()) {
        EXPECT_LT(run.peakKiB, kPeakLimitKiB);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.png"));  // never replaced by an output
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileCli,
    ::testing::Values(
        CliCase{"FolderAsPicture",
                {"folder.png"},
                1,
                "dorvi-convert: folder.png: Cannot open file folder.png.\n"},
        CliCase{
            "PngClaiming100000x100000",
            {"bomb.png"},
            1,
            "dorvi-convert: bomb.png: Cannot read picture file bomb.png: Picture too large: 100000 x 100000 "
            "pixels exceed the decoding limit of 512 MiB.\n"},
        CliCase{"TiffWithABillionStrips", {"strips.tif"}, 0, ""},
        CliCase{"ZerosAsPicture",
                {"/dev/zero", "-o", "zero.inc"},
                1,
                "dorvi-convert: /dev/zero: Cannot read picture file /dev/zero: Unsupported image format.\n"},
        CliCase{"EmptyIcon", {"empty.ico"}, 1, "dorvi-convert: empty.ico: icon file has no entries.\n"},
        CliCase{"IconOneByteTooLarge",
                {"large.ico"},
                1,
                "dorvi-convert: large.ico: file too large for an icon file.\n"},
        CliCase{"FolderAsIcon", {"folder.ico"}, 1, "dorvi-convert: folder.ico: File access denied.\n"},
        CliCase{"IconCount65535", {"many.ico", "-o", "many.inc"}, 0, ""},
        CliCase{"IconPngEntryClaiming100000x100000", {"bomb.ico"}, 0, ""},
        // Read row by row as PNG files are, not held whole: 484 MB each.
        CliCase{"FourIconPngEntriesOf11000x11000",
                {"-j", "4", "-d", ".", "big0.ico", "big1.ico", "big2.ico", "big3.ico"},
                0,
                ""},
        // Row buffers sized from the tags: the strip or tile must be in the file first.
        CliCase{"TiffTile2To30Wide8Bit",
                {"widetile.tif"},
                1,
                "dorvi-convert: widetile.tif: Cannot read picture file widetile.tif: the file ends at row 1 "
                "of 1.\n"},
        CliCase{"TiffTile2To30Wide16BitRgb",
                {"widetile16.tif"},
                1,
                "dorvi-convert: widetile16.tif: Cannot read picture file widetile16.tif: the file ends at "
                "row 1 of "
                "1.\n"},
        CliCase{
            "TiffStrip134217728x1",
            {"widestrip.tif"},
            1,
            "dorvi-convert: widestrip.tif: Cannot read picture file widestrip.tif: the file ends at row 1 of "
            "1.\n"},
        // A stream is buffered as its data arrive, not to the stream limit at once.
        CliCase{"BmpThroughAPipe",
                {"/dev/stdin", "-o", "x.inc"},
                0,
                "",
                {},
                false,
                {},
                RLIM_INFINITY,
                rlim_t{800000} << 10,
                RunSetup{Stdout::File, 0, {}, "in.bmp"}},
        CliCase{"ZerosAsIncludeFile",
                {"--decode", "/dev/zero", "-p"},
                1,
                "dorvi-convert: /dev/zero: file too large for an include file (more than 104 MiB).\n"},
        // Read line by line: nothing is held for the lines after the first.
        CliCase{"NewlinesAsIncludeFile",
                {"--decode", "newlines.inc"},
                1,
                "dorvi-convert: newlines.inc: line 1: expected the comment \"/*  Picture from SOURCE  */\" "
                "naming the source.\n"},
        CliCase{"IncludeFileOfTheLargestFrame", {"--decode", "frame4096.inc"}, 0, ""},
        CliCase{"EntryOfAPictureAmongIcons",
                {"-e", "0", "-d", ".", "good.png", "many.ico"},
                0,
                "dorvi-convert: good.png: not an icon file (its name does not end in .ico), so -e 0 is "
                "ignored.\n"},
        // FIFO inputs wait for their writer: cli_test's Fifo tests.
        // The fitted path keeps only the pixels it draws from an interlaced
        // picture: 256 MiB of it pass through 200 MiB of address space, and
        // the file's missing data are its fault.
        CliCase{"InterlacedPngHeldOnlyWhereDrawn",
                {"interlaced.png"},
                1,
                "dorvi-convert: interlaced.png: Cannot read picture file interlaced.png: Not enough image "
                "data.\n",
                {},
                false,
                {},
                RLIM_INFINITY,
                rlim_t{200} << 20},
        // Memory this run cannot have is the machine's shortage, not the file's fault.
        CliCase{"ProgressiveJpegBeyondTheAddressSpace",
                {"progressive.jpg"},
                1,
                "dorvi-convert: progressive.jpg: Out of memory.\n",
                {},
                false,
                {},
                RLIM_INFINITY,
                rlim_t{200} << 20},
        // A name cannot split the message line or forge another one.
        CliCase{"ControlCharactersInAName",
                {"bad\nname\x1b.png"},
                1,
                "dorvi-convert: bad\\nname\\x1b.png: File not found.\n"},
        CliCase{"FolderAsIncludeFile",
                {"--decode", "folder.png", "-p"},
                1,
                "dorvi-convert: folder.png: File access denied.\n"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Outputs, HostileCli,
    ::testing::Values(
        CliCase{"FullDisk", {"good.png", "-o", "/dev/full"}, 1, "dorvi-convert: /dev/full: Disk full.\n"},
        CliCase{"MissingFolder",
                {"good.png", "-o", "nofolder/good.inc"},
                1,
                "dorvi-convert: nofolder/good.inc: Invalid filename.\n"},
        CliCase{"FolderAsOutput",
                {"good.png", "-o", "folder.png"},
                1,
                "dorvi-convert: folder.png: File access denied.\n"},
        CliCase{"NameTooLong",
                {"good.png", "-o", kLongName},
                1,
                "dorvi-convert: " + kLongName + ": Invalid filename.\n"},
        CliCase{"BmpToFullDisk",
                {"good.png", "-o", "good.inc", "-b", "/dev/full"},
                1,
                "dorvi-convert: /dev/full: Stream write error.\n"},
        CliCase{"IncludeToFullStandardOutput",
                {"good.png", "-o", "-"},
                1,
                "dorvi-convert: standard output: Disk full.\n",
                "/dev/full"},
        CliCase{"FileSizeLimitKeepsTheOldFile",
                {"good.png", "-o", "old.inc"},
                1,
                "dorvi-convert: old.inc: Disk full.\n",
                {},
                false,
                "old.inc",
                1024},
        CliCase{"BmpPastFileSizeLimitKeepsTheOldFile",
                {"--decode", "logo.inc", "-b", "in.bmp"},
                1,
                "dorvi-convert: in.bmp: Stream write error.\n",
                {},
                false,
                "in.bmp",
                64},
        CliCase{"FifoWithoutReader",
                {"good.png", "-o", "pipe.inc"},
                1,
                "dorvi-convert: pipe.inc: No program reads from this FIFO.\n"},
        CliCase{"BmpToFifoWithoutReader",
                {"good.png", "-o", "good.inc", "-b", "pipe.png"},
                1,
                "dorvi-convert: pipe.png: Cannot create file pipe.png.\n"},
        CliCase{"DrawingToFullStandardOutput",
                {"good.png", "-o", "good.inc", "-p"},
                1,
                "dorvi-convert: standard output: Disk full.\n",
                "/dev/full"},
        // Standard output named by its path is written as "-" is: never
        // reopened, cut or replaced, in order with the drawing.
        CliCase{.name = "IncludeByItsPathIntoAPipe",
                .args = {"good.png", "-p", "-o", "/dev/stdout"},
                .exitCode = 0,
                .err = "",
                .setup = {.stdoutKind = Stdout::Pipe},
                .sameOutAs = {"good.png", "-p", "-o", "-"}},
        CliCase{.name = "IncludeByItsPathIntoAFile",
                .args = {"good.png", "-p", "-o", "/dev/stdout"},
                .exitCode = 0,
                .err = "",
                .sameOutAs = {"good.png", "-p", "-o", "-"}},
        CliCase{.name = "IncludeByItsPathAppendsToALog",
                .args = {"good.png", "-o", "/dev/stdout"},
                .exitCode = 0,
                .err = "",
                .setup = {.stdoutKind = Stdout::Log},
                .sameOutAs = {"good.png", "-o", "-"}},
        CliCase{.name = "BmpToStandardOutput",
                .args = {"good.png", "-o", "good.inc", "-b", "-"},
                .exitCode = 0,
                .err = "",
                .setup = {.stdoutKind = Stdout::Pipe},
                .sameOutAs = {"good.png", "-o", "good.inc", "-b", "good.bmp"},
                .sameOutAsFile = "good.bmp"},
        CliCase{.name = "SocketAsOutput",
                .args = {"good.png", "-o", "sock.inc"},
                .exitCode = 1,
                .err = "dorvi-convert: sock.inc: This is a socket, not a file.\n"},
        // The job whose reader went away fails; the batch goes on.
        CliCase{.name = "FifoWhoseReaderLeaves",
                .args = {"--frame", "1000x1000", "--size-bytes", "2", "-d", ".", "large.png", "good.png"},
                .exitCode = 1,
                .err = "dorvi-convert: ./large.inc: Broken pipe.\n",
                .setup = {.fifoReaderLeaves = "large.inc"},
                .made = "good.inc"},
        // Asked to stop mid-write, a batch leaves no temporary file and ends
        // by the signal, as it would without the temporaries.
        CliCase{.name = "InterruptedMidWrite",
                .args = {"-j", "1", "--frame", "2048x2048", "--size-bytes", "2", "-d", ".", "huge.png",
                         "huge2.png", "huge3.png", "huge4.png", "huge5.png", "huge6.png"},
                .exitCode = 0,
                .err = "",
                .setup = {.stopSignal = SIGINT},
                .signal = SIGINT},
        CliCase{.name = "TerminatedMidWrite",
                .args = {"-j", "1", "--frame", "2048x2048", "--size-bytes", "2", "-d", ".", "huge.png",
                         "huge2.png", "huge3.png", "huge4.png", "huge5.png", "huge6.png"},
                .exitCode = 0,
                .err = "",
                .setup = {.stopSignal = SIGTERM},
                .signal = SIGTERM}),
    caseName);

const std::string kUsageHint = "Try 'dorvi-convert --help' for more information.\n";

// An output on an input would destroy the input before or while it is read.
INSTANTIATE_TEST_SUITE_P(
    SelfOverwrite, HostileCli,
    ::testing::Values(
        CliCase{
            "IncludeOntoItsInput",
            {"-o", "in.png", "in.png"},
            2,
            "dorvi-convert: in.png: the include file of in.png would overwrite its own input; nothing was "
            "written.\n" +
                kUsageHint,
            {},
            false,
            "in.png"},
        CliCase{"BmpOntoItsInput",
                {"-b", "in.bmp", "in.bmp"},
                2,
                "dorvi-convert: in.bmp: the BMP file of in.bmp would overwrite its own input; nothing was "
                "written.\n" +
                    kUsageHint,
                {},
                false,
                "in.bmp"},
        CliCase{"BmpOntoAHardLinkOfItsInput",
                {"-o", "x.inc", "-b", "hard.png", "in.png"},
                2,
                "dorvi-convert: hard.png: the BMP file of in.png would overwrite its own input; nothing was "
                "written.\n" +
                    kUsageHint,
                {},
                false,
                "in.png"},
        CliCase{
            "IncludeOntoAnotherInputNotYetThere",
            {"-d", ".", "in.png", "in.inc"},
            2,
            "dorvi-convert: ./in.inc: the include file of in.png would overwrite the input in.inc; nothing "
            "was written.\n" +
                kUsageHint,
            {},
            false,
            "in.png"},
        CliCase{
            "DecodedBmpOntoTheIncludeFile",
            {"--decode", "logo.inc", "-b", "logo.inc"},
            2,
            "dorvi-convert: logo.inc: the BMP file of logo.inc would overwrite its own input; nothing was "
            "written.\n" +
                kUsageHint,
            {},
            false,
            "logo.inc"}),
    caseName);

TEST(HostileCli, FullFileSystemKeepsTheOldFile)
{
    SmallFilesystem small(64);
    if (!small.valid()) GTEST_SKIP() << "cannot mount a small file system here";
    TempDir dir;
    makeFiles(dir);
    const std::string old = small.file("old.inc");
    ::writeFile(old, "the good file of yesterday");
    {
        // Whatever room is left is taken, so the new include file cannot be written.
        std::ofstream filler(small.file("filler"), std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    const RunResult run = runConvert(dir, {"good.png", "-o", old});
    ASSERT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "dorvi-convert: " + old + ": Disk full.\n");
    EXPECT_EQ(readFile(old), "the good file of yesterday");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small.path()), {}), 2);
}

// Pictures that end early, after a good picture in one batch: each must fail
// exactly as it fails alone, never take pixels from the picture before it.
TEST(HostileCli, CutPicturesFailInABatchAsTheyFailAlone)
{
    using testpics::BmpCompression;
    TempDir dir;
    makeFiles(dir);
    // Stripes of two colours, so that every depth down to 1 bit holds it.
    std::vector<std::array<int, 4>> pixels;
    for (int i = 0; i < 40 * 30; ++i)
        pixels.push_back((i / 3) % 2 ? std::array{20, 40, 200, 255} : std::array{250, 250, 0, 255});
    const testpics::TestImage picture = testpics::imageFromRgba8(40, 30, pixels);
    const hostile::Bytes full24 = testpics::bmpFile(picture, {});
    writeFile(dir, "cut24.bmp", hostile::truncated(full24, 60));
    const hostile::Bytes full8 = testpics::bmpFile(picture, {.bitCount = 8});
    writeFile(dir, "cut8.bmp", hostile::truncated(full8, full8.size() - 200));
    const hostile::Bytes full1 = testpics::bmpFile(picture, {.bitCount = 1});
    writeFile(dir, "cut1.bmp", hostile::truncated(full1, full1.size() - 20));
    const hostile::Bytes rle =
        testpics::bmpFile(picture, {.bitCount = 8, .compression = BmpCompression::Rle8});
    writeFile(dir, "rle-without-end.bmp", hostile::truncated(rle, rle.size() - 8));

    const std::vector<std::string> cut = {"cut24.bmp", "cut8.bmp", "cut1.bmp", "rle-without-end.bmp"};
    std::vector<std::string> batch = {"-j", "1", "-d", "batch"};
    std::filesystem::create_directory(dir.path() / "batch");
    std::string aloneErr;
    for (const std::string& name : cut) {
        batch.push_back("good.png");
        batch.push_back(name);
        const RunResult alone = runConvert(dir, {name, "-o", "alone.inc"});
        EXPECT_EQ(alone.exitCode, 1) << name;
        EXPECT_THAT(alone.err, StartsWith("dorvi-convert: " + name + ": Cannot read picture file " + name +
                                          ": the file ends at row "));
        aloneErr += alone.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "alone.inc"));
    batch.erase(std::remove(batch.begin() + 5, batch.end(), "good.png"), batch.end());
    const RunResult run = runConvert(dir, batch);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, aloneErr);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "batch"), {}), 1);  // good.inc
}

// Interlaced PNGs must be held whole before their first row (256 MiB each
// here). Parallel jobs share one budget of the decoding limit, so four jobs
// hold at most two at once, where they would otherwise hold all four.
TEST(HostileCli, ParallelBombsStayWithinOneDecodingLimit)
{
    if (!addressSpaceLimited()) GTEST_SKIP() << "peak memory is the sanitizer's or valgrind's here";
    TempDir dir;
    std::vector<std::string> args = {"-j", "4", "-d", "."};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "bomb" + std::to_string(i) + ".png";
        writeFile(dir, name, hostile::pngClaiming(8192, 8192, true));
        args.push_back(name);
    }
    const RunResult run = runConvert(dir, args, {}, RLIM_INFINITY, rlim_t{4} << 30);
    std::printf("peak memory of 4 interlaced bombs at -j 4: %ld KiB\n", run.peakKiB);
    ASSERT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    EXPECT_EQ(run.err.find("Out of memory"), std::string::npos) << run.err;
    EXPECT_LT(run.peakKiB, (512 + 100) * 1024);
}

TEST(HostileCli, DamagedPicturesEndWithAPictureOrAMessageNamingThem)
{
    TempDir dir;
    std::vector<std::string> args = {"-j", "1", "-d", "out"};
    std::filesystem::create_directory(dir.path() / "out");
    int n = 0;
    for (const hostile::NamedBytes& d : hostile::damagedPictures(6)) {
        const std::string name = "damaged" + std::to_string(n++) + ".pic";
        writeFile(dir, name, d.bytes);
        args.push_back(name);
    }
    const RunResult run = runConvert(dir, args);
    std::printf("peak memory of %d damaged pictures: %ld KiB\n", n, run.peakKiB);
    ASSERT_EQ(run.signal, 0) << run.err;
    // Every line is the tool's own: no library adds its chatter.
    std::istringstream lines(run.err);
    int failed = 0;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_THAT(line, StartsWith("dorvi-convert: "));
        ++failed;
        const std::string name = line.substr(15, line.find(':', 15) - 15);
        EXPECT_THAT(line, StartsWith("dorvi-convert: " + name + ": Cannot read picture file " + name + ": "));
        EXPECT_TRUE(line.ends_with(".")) << line;
    }
    EXPECT_EQ(run.exitCode, failed == 0 ? 0 : 1);
    const auto written = std::distance(std::filesystem::directory_iterator(dir.path() / "out"), {});
    EXPECT_EQ(static_cast<int>(written), n - failed);
}

TEST(HostileCli, MoreJobsThanThreadsCanStartStillConvertsEverything)
{
    // -j 1024 over 200 inputs asks for 200 threads of 8 MiB stacks, more than
    // the 1 GiB address-space limit of the run holds; the sanitizer build runs
    // without that limit.
    if (!addressSpaceLimited())
        GTEST_SKIP() << "no address-space limit under the address sanitizer or valgrind";
    TempDir dir;
    makeFiles(dir);
    std::vector<std::string> args = {"-j", "1024", "-d", "out"};
    std::filesystem::create_directory(dir.path() / "out");
    for (int i = 0; i < 200; ++i) {
        const std::string name = std::to_string(i).insert(0, 1, 'p') + ".png";
        std::filesystem::copy_file(dir.path() / "good.png", dir.path() / name);
        args.push_back(name);
    }
    const RunResult run = runConvert(dir, args);
    ASSERT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "out"), {}), 200);
}

TEST(HostileCli, IconWith65535EntriesListsThemAll)
{
    TempDir dir;
    makeFiles(dir);
    const RunResult run = runConvert(dir, {"-l", "many.ico"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("2x2 colors 32 bit\n"));
    EXPECT_TRUE(run.out.ends_with("\n256x256 colors 0 bit\n"));
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 65535);
}
