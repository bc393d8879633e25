#include "common/file_io.h"

#include <fcntl.h>
#if __has_include(<linux/magic.h>)
#include <linux/magic.h>
#else
// The WebAssembly build's libc has no kernel headers; its file system has no /proc.
#define PROC_SUPER_MAGIC 0x9fa0
#endif
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/errors.h"
#include "common/unique_fd.h"

namespace {

// Symbolic links are followed at most this deep, as the kernel does.
constexpr int kMaxLinkDepth = 40;
// The temporary name holds at most this much of the target's name, so that a
// name near the file system's limit still leaves room for the suffix.
constexpr std::size_t kTempNameStem = 200;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the folder of `link` is in /proc, where links name open
// descriptors (/dev/stdout leads to /proc/self/fd/1): their text is no path
// ("pipe:[123]"), and a file behind one is another program's open file, so
// only the kernel may follow them.
bool isDescriptorLink(const std::string& link)
{
    struct statfs info {};
    return ::statfs(folderOf(link).c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// Where a write to `path` lands: symbolic links followed to their last
// target, which need not exist yet, but none in /proc (`viaDescriptor` then
// tells). Empty with `err` set on a loop.
std::string finalTarget(const std::string& path, int& err, bool& viaDescriptor)
{
    std::string p = path;
    viaDescriptor = false;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat info {};
        if (::lstat(p.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return p;
        if (isDescriptorLink(p)) {
            viaDescriptor = true;
            return p;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size())
            return p;  // changed meanwhile: let open decide
        target.resize(static_cast<std::size_t>(n));
        p = target.front() == '/' ? target : folderOf(p) + "/" + target;
    }
    err = ELOOP;
    return {};
}

// Writes `bytes` to the open `file` and closes it.
std::optional<WriteFailure> writeAndClose(UniqueFd file, std::string_view bytes)
{
    if (const int err = writeAll(file.get(), bytes); err != 0) return WriteFailure{false, err};
    if (!file.close()) return WriteFailure{false, errno};
    return std::nullopt;
}

// Opens `path` for writing as it is, never replaced: devices, FIFOs,
// terminals, and files behind descriptor links. Non-blocking, so that a FIFO
// without a reader fails with ENXIO at once; the writes themselves block again.
std::optional<WriteFailure> writeAsItIs(const std::string& path, std::string_view bytes, int flags)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | flags, 0666));
    if (!file.valid()) return WriteFailure{true, errno};
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return WriteFailure{true, errno};
    return writeAndClose(std::move(file), bytes);
}

// Rewrites the regular file open as `file` (described by `info`) in place.
// Once it is cut to nothing the old content is gone, so what can be known
// beforehand is checked first: the file-size limit and the free space, to
// which the old content's blocks return.
std::optional<WriteFailure> rewriteInPlace(UniqueFd file, const struct stat& info, std::string_view bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes.size() > limit.rlim_cur)
        return WriteFailure{false, EFBIG};
    struct statvfs space {};
    // File systems without blocks (/proc, /sys) report a size of 0.
    if (::fstatvfs(file.get(), &space) == 0 && space.f_blocks != 0) {
        const std::uint64_t unit = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
        const std::uint64_t needed = (bytes.size() + unit - 1) / unit * unit;
        const std::uint64_t freed = static_cast<std::uint64_t>(info.st_blocks) * 512;
        if (needed > static_cast<std::uint64_t>(space.f_bavail) * unit + freed)
            return WriteFailure{false, ENOSPC};
    }
    if (::ftruncate(file.get(), 0) != 0) return WriteFailure{false, errno};
    return writeAndClose(std::move(file), bytes);
}

// Temporary files in flight, removed when the process is asked to stop. The
// table is fixed, so that the signal handler reads only memory that is always
// there; a slot is armed once its path is whole. One slot a writing thread:
// more than any run has (dorvi-convert's -j goes up to 1024). The states lie
// together, so that a search for a free slot touches few pages.
constexpr int kSlotFree = 0;
constexpr int kSlotFilling = 1;
constexpr int kSlotArmed = 2;
constexpr std::size_t kTempSlots = 1040;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");
std::atomic<int> tempStates[kTempSlots];
char tempPaths[kTempSlots][PATH_MAX];

// Holds one path in the table until released or destroyed. With the table
// full (or a name too long to open) the file is simply not registered.
class TempRegistration {
public:
    TempRegistration() = default;
    TempRegistration(const TempRegistration&) = delete;
    TempRegistration& operator=(const TempRegistration&) = delete;
    ~TempRegistration() { release(); }

    void hold(const std::string& path)
    {
        release();
        if (path.size() >= PATH_MAX) return;
        for (std::size_t i = 0; i < kTempSlots; ++i) {
            int expected = kSlotFree;
            if (tempStates[i].compare_exchange_strong(expected, kSlotFilling)) {
                std::memcpy(tempPaths[i], path.c_str(), path.size() + 1);
                tempStates[i].store(kSlotArmed);
                slot_ = i;
                return;
            }
        }
    }
    void release()
    {
        if (slot_ < kTempSlots) tempStates[slot_].store(kSlotFree);
        slot_ = kTempSlots;
    }

private:
    std::size_t slot_ = kTempSlots;  // kTempSlots: none
};

// Creations of temporaries under way, and whether the process is stopping:
// other threads go on while the handler runs, so a file they create after
// the handler has passed its slot would stay behind. Once `stopping` is set
// no creation starts, and the handler sweeps again after those under way.
std::atomic<int> creating{0};
std::atomic<bool> stopping{false};
thread_local bool creatingHere = false;  // this thread is between the two counts

// Async-signal-safe: stops new temporaries, waits (a second at most) for the
// creations under way on other threads, unlinks every armed temporary, then
// ends the process by the same signal (the action is back at its default on
// entry).
extern "C" void removeTemporariesAndStop(int sig)
{
    const int savedErrno = errno;
    stopping.store(true);
    const int own = creatingHere ? 1 : 0;
    for (int waited = 0; creating.load() > own && waited < 1000; ++waited) {
        const struct timespec pause {
            0, 1000000
        };
        ::nanosleep(&pause, nullptr);
    }
    for (std::size_t i = 0; i < kTempSlots; ++i) {
        if (tempStates[i].load() == kSlotArmed) ::unlink(tempPaths[i]);
    }
    errno = savedErrno;
    ::raise(sig);
}

// Creates a new file beside `target` with a name no other writer uses; the
// mode 0666 passes through the umask and the folder's default ACL as for any
// new file. The name is registered before the file exists, so that a signal
// never leaves it behind unregistered.
int createTemporaryFile(const std::string& target, std::string& tempPath, TempRegistration& registration)
{
    static std::atomic<unsigned> counter{0};
    const std::string stem = folderOf(target) + "/." + nameOf(target).substr(0, kTempNameStem) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        registration.hold(tempPath);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        const int err = errno;
        registration.release();
        errno = err;
        if (err != EEXIST) return -1;
    }
    return -1;
}

// createTemporaryFile, counted as under way for the signal handler; none
// starts once the process is stopping.
int createTemporary(const std::string& target, std::string& tempPath, TempRegistration& registration)
{
    creatingHere = true;
    creating.fetch_add(1);
    int fd = -1;
    if (stopping.load()) {
        errno = EINTR;
    } else {
        fd = createTemporaryFile(target, tempPath, registration);
    }
    const int err = errno;
    creating.fetch_sub(1);
    creatingHere = false;
    errno = err;
    return fd;
}

}  // namespace

std::string fileIdentity(const std::string& path)
{
    namespace fs = std::filesystem;
    std::string at = path;
    // The kernel's own limit of links followed in one path.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0)
            return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
        // A dangling link names the file that a write through it creates.
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
        std::error_code ec;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) break;
        at = (target.is_absolute() ? target : fs::path(at).parent_path() / target).string();
    }
    return "path " + canonicalPath(at);
}

std::string canonicalPath(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : canonical).string();
}

std::atomic<bool> fifoInputsWait{false};

void waitForFifoWriters(bool wait)
{
    fifoInputsWait.store(wait);
}

UniqueFd openForReading(const std::string& path, int& err)
{
    err = 0;
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!file.valid()) {
        err = errno;
    } else if (const int flags = ::fcntl(file.get(), F_GETFL);
               flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
               ::fstat(file.get(), &info) != 0) {
        err = errno;
    } else if (S_ISDIR(info.st_mode)) {
        err = EISDIR;
    } else if (S_ISFIFO(info.st_mode) && fifoInputsWait.load()) {
        // Until a writer has come and written, or gone: a FIFO that no writer
        // has opened since ours reports neither, so poll waits.
        struct pollfd wait {
            file.get(), POLLIN, 0
        };
        while (::poll(&wait, 1, -1) < 0) {
            if (errno != EINTR) {
                err = errno;
                break;
            }
        }
    }
    if (err != 0) return UniqueFd(-1);
    return file;
}

std::optional<std::string> readFileBytes(const std::string& path, std::size_t cap)
{
    int err = 0;
    UniqueFd file = openForReading(path, err);
    if (!file.valid()) throw EInOutError::fromErrno(err);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw EInOutError::fromErrno(errno);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<std::uint64_t>(info.st_size) > cap) return std::nullopt;
    // A regular file is read as far as its size when opened, so one that
    // grows meanwhile cannot take more than the cap; a stream up to one byte
    // past the cap, which tells "too large" from "exactly the cap".
    const std::size_t want = regular ? static_cast<std::size_t>(info.st_size) : cap + 1;
    std::string bytes;
    std::size_t got = 0;
    while (got < want) {
        bytes.resize(regular ? want : std::min(want, std::max<std::size_t>(2 * got, 65536)));
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInOutError::fromErrno(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (regular && got < want) throw EInOutError(EInOutError::kReadBeyondEnd);
    if (got > cap) return std::nullopt;
    if (!file.close()) throw EInOutError::fromErrno(errno);
    return bytes;
}

int writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::optional<WriteFailure> replaceFile(const std::string& path, std::string_view bytes)
{
    int err = 0;
    bool viaDescriptor = false;
    const std::string target = finalTarget(path, err, viaDescriptor);
    if (target.empty()) return WriteFailure{true, err};

    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return writeAsItIs(target, bytes, 0);
    // Another program's open file (a shell's ">> log"): added to, never cut.
    if (exists && viaDescriptor) return writeAsItIs(target, bytes, O_APPEND);

    // A replacement must not do what a direct write could not: an existing
    // file is opened for writing first, and kept open for a write in place.
    UniqueFd existing(-1);
    if (exists) {
        existing = UniqueFd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!existing.valid() || ::fstat(existing.get(), &info) != 0) return WriteFailure{true, errno};
        // Changed into something else since: written as it now is.
        if (!S_ISREG(info.st_mode)) return writeAsItIs(target, bytes, 0);
        // A new file would split the links apart.
        if (info.st_nlink > 1) return rewriteInPlace(std::move(existing), info, bytes);
    }

    std::string tempPath;
    TempRegistration registration;
    UniqueFd temp(createTemporary(target, tempPath, registration));
    if (!temp.valid()) {
        const int createErr = errno;
        if (exists && (createErr == EACCES || createErr == EPERM))
            return rewriteInPlace(std::move(existing), info, bytes);
        return WriteFailure{true, createErr};
    }
    if (exists) {
        // A file whose owner or group a copy cannot keep is written in place,
        // as careful editors do; the owner first, since a change of owner
        // clears the set-user-ID bits.
        if (::fchown(temp.get(), info.st_uid, info.st_gid) != 0) {
            temp = UniqueFd(-1);
            ::unlink(tempPath.c_str());
            return rewriteInPlace(std::move(existing), info, bytes);
        }
        (void)::fchmod(temp.get(), info.st_mode & 07777);
        existing = UniqueFd(-1);
    }
    std::optional<WriteFailure> failure;
    if (const int writeErr = writeAll(temp.get(), bytes); writeErr != 0) {
        failure = WriteFailure{false, writeErr};
    } else if (!temp.close()) {
        failure = WriteFailure{false, errno};
    } else if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        failure = WriteFailure{true, errno};
    }
    if (failure) ::unlink(tempPath.c_str());
    return failure;
}

void writeFileBytes(const std::string& path, std::string_view bytes)
{
    const std::optional<WriteFailure> failure = replaceFile(path, bytes);
    if (!failure) return;
    if (failure->creating && failure->err == ENOENT) throw EInOutError(EInOutError::kInvalidFilename);
    if (failure->creating && failure->err == ENXIO) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            throw Error("This is a socket, not a file");
        throw Error("No program reads from this FIFO");
    }
    // ENOSPC, EDQUOT and EFBIG map to the layer's code 101, "Disk full".
    throw EInOutError::fromErrno(failure->err);
}

void removeTemporariesOnStop()
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &action, nullptr);
    }
}
