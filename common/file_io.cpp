#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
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

// The file a write to `path` lands in: symbolic links followed to their
// last target, which need not exist yet. Empty with `err` set on a loop.
std::string finalTarget(const std::string& path, int& err)
{
    std::string p = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat info {};
        if (::lstat(p.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return p;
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

// Opens `path` for writing as it is: devices, FIFOs, and files that only
// allow writing in place. Non-blocking, so that a FIFO without a reader fails
// with ENXIO at once; the writes themselves block again.
std::optional<WriteFailure> writeInPlace(const std::string& path, std::string_view bytes, int flags)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | flags, 0666));
    if (!file.valid()) return WriteFailure{true, errno};
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return WriteFailure{true, errno};
    if (const int err = writeAll(file.get(), bytes); err != 0) return WriteFailure{false, err};
    if (!file.close()) return WriteFailure{false, errno};
    return std::nullopt;
}

// Creates a new file beside `target` with a name no other writer uses; the
// mode 0666 passes through the umask and the folder's default ACL as for any
// new file.
int createTemporary(const std::string& target, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    const std::string stem = folderOf(target) + "/." + nameOf(target).substr(0, kTempNameStem) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::string fileIdentity(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return "path " + (ec ? absolute.lexically_normal() : canonical).string();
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
    const std::string target = finalTarget(path, err);
    if (target.empty()) return WriteFailure{true, err};

    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return writeInPlace(target, bytes, 0);

    std::string tempPath;
    UniqueFd temp(createTemporary(target, tempPath));
    if (!temp.valid()) {
        const int createErr = errno;
        if (exists && (createErr == EACCES || createErr == EPERM))
            return writeInPlace(target, bytes, O_TRUNC);
        return WriteFailure{true, createErr};
    }
    if (exists) {
        // Best effort: only the owner may change the owner, and a copy that
        // loses it is still the content that was asked for.
        (void)::fchmod(temp.get(), info.st_mode & 07777);
        (void)!::fchown(temp.get(), info.st_uid, info.st_gid);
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
    if (failure->creating && failure->err == ENXIO) throw Error("No program reads from this FIFO");
    // ENOSPC, EDQUOT and EFBIG map to the layer's code 101, "Disk full".
    throw EInOutError::fromErrno(failure->err);
}
