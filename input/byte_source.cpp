#include "input/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "common/file_io.h"
#include "input/decode_limits.h"

std::size_t MemorySource::readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const
{
    if (pos >= bytes_.size()) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - pos));
    std::memcpy(to, bytes_.data() + pos, n);
    return n;
}

FileSource::FileSource(const std::string& path) : fd_(-1)
{
    int err = 0;
    fd_ = openForReading(path, err);
    if (!fd_.valid()) {
        // A name that leads nowhere, or a shortage of this process, is said
        // as such; a file that exists but cannot be read "cannot be opened".
        const int code = EInOutError::codeFromErrno(err);
        if (code == EInOutError::kFileNotFound || code == EInOutError::kInvalidFilename ||
            code == EInOutError::kTooManyOpenFiles)
            throw EInOutError(code);
        throw EFOpenError(path);
    }
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) throw EFOpenError(path);
    seekable_ = S_ISREG(info.st_mode);
    if (seekable_) size_ = static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t FileSource::size() const
{
    if (seekable_) return size_;
    fill(decodeLimits().maxStreamBytes);
    return buffered_.size();
}

std::size_t FileSource::readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const
{
    if (!seekable_) {
        fill(pos + count);
        if (pos >= buffered_.size()) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered_.size() - pos));
        std::memcpy(to, buffered_.data() + pos, n);
        return n;
    }
    // The file may shrink or grow while it is read; pread says where it ends.
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd_.get(), to + got, count - got, static_cast<off_t>(pos + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInOutError::fromErrno(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void FileSource::fill(std::uint64_t end) const
{
    end = std::min(end, decodeLimits().maxStreamBytes);
    while (!streamEnded_ && buffered_.size() < end) {
        // At most doubling what is held: a stream of a few kilobytes never
        // makes room for the whole limit.
        const std::size_t old = buffered_.size();
        const auto chunk = static_cast<std::size_t>(
            std::min<std::uint64_t>(end - old, std::max<std::size_t>(std::size_t{64} << 10, old)));
        buffered_.resize(old + chunk);
        ssize_t n;
        do {
            n = ::read(fd_.get(), buffered_.data() + old, chunk);
        } while (n < 0 && errno == EINTR);
        const int err = errno;
        buffered_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0) throw EInOutError::fromErrno(err);
        if (n == 0) streamEnded_ = true;
    }
}

std::size_t ByteReader::read(std::uint8_t* to, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        if (pos_ >= bufferStart_ && pos_ - bufferStart_ < held_) {
            const auto at = static_cast<std::size_t>(pos_ - bufferStart_);
            const std::size_t n = std::min(count - done, held_ - at);
            std::memcpy(to + done, buffer_.data() + at, n);
            done += n;
            pos_ += n;
            continue;
        }
        if (count - done >= buffer_.size()) {
            const std::size_t n = source_.readAt(pos_, to + done, count - done);
            done += n;
            pos_ += n;
            break;  // all of it, or the data ended
        }
        bufferStart_ = pos_;
        held_ = source_.readAt(pos_, buffer_.data(), buffer_.size());
        if (held_ == 0) break;
    }
    return done;
}

bool ByteReader::hasMore(std::uint64_t count) const
{
    if (count == 0) return true;
    if (pos_ >= bufferStart_ && held_ - std::min<std::uint64_t>(held_, pos_ - bufferStart_) >= count)
        return true;
    std::uint8_t byte = 0;
    return source_.readAt(pos_ + count - 1, &byte, 1) == 1;
}
