/*
 * Serves bytes by absolute position from memory, a regular file or a stream, and in sequence
 * through a reader on top of these. Memory and regular files are read in place. A stream can only
 * be read forwards, so fill appends what arrives to chunks that are kept, and readAt and size
 * answer from those; they are const, so the chunk state is mutable. The sequential reader keeps
 * its own position and asks the source again only when its buffer doesn't cover that position.
 */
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
    // Must come before the subtraction below, which would wrap for a position past the end.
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
    // The size is fixed at opening, while readAt goes by what pread returns, so the two can differ
    // if the file changes.
    if (seekable_) size_ = static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t FileSource::size() const
{
    if (seekable_) return size_;
    // Asking for the limit reads to the end of the stream; one that is longer makes fill throw, so
    // buffered_ is the whole length afterwards.
    fill(decodeLimits().maxStreamBytes);
    return buffered_;
}

std::size_t FileSource::readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const
{
    if (!seekable_) {
        fill(pos + count);
        if (pos >= buffered_) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered_ - pos));
        // A range may cross chunks: with kChunk 1048576, 10 bytes from 1048570 are copied as 6
        // from chunk 0 and 4 from the start of chunk 1.
        for (std::size_t done = 0; done < n;) {
            const std::uint64_t at = pos + done;
            const auto within = static_cast<std::size_t>(at % kChunk);
            const std::size_t piece = std::min(n - done, kChunk - within);
            std::memcpy(to + done, chunks_[static_cast<std::size_t>(at / kChunk)].get() + within, piece);
            done += piece;
        }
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
    const std::uint64_t limit = decodeLimits().maxStreamBytes;
    end = std::min(end, limit);
    while (!streamEnded_ && buffered_ < end) {
        const auto within = static_cast<std::size_t>(buffered_ % kChunk);
        if (within == 0) chunks_.push_back(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kChunk]));
        // Bounded by the chunk's free space and by what was asked, so a read neither overruns the
        // chunk nor takes more of the stream than needed.
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk - within, end - buffered_));
        ssize_t n;
        do {
            n = ::read(fd_.get(), chunks_.back().get() + within, room);
        } while (n < 0 && errno == EINTR);
        if (n < 0) throw EInOutError::fromErrno(errno);
        if (n == 0) streamEnded_ = true;
        buffered_ += static_cast<std::uint64_t>(n);
    }
    if (streamEnded_ || buffered_ < limit) return;
    // At the limit: a stream that goes on is refused as such, rather than
    // read as one that ends there.
    std::uint8_t more = 0;
    ssize_t n;
    do {
        n = ::read(fd_.get(), &more, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw EInOutError::fromErrno(errno);
    if (n == 0) {
        streamEnded_ = true;
        return;
    }
    throw Error("the stream goes on past the " + std::to_string(limit >> 20) +
                " MiB read from a pipe or device; save it as a file");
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
        // Without a buffer its size is 0, so this branch takes every read.
        if (count - done >= buffer_.size()) {
            const std::size_t n = source_.readAt(pos_, to + done, count - done);
            done += n;
            pos_ += n;
            break;  // all of it, or the data ended
        }
        // The buffer is refilled from the current position, and the next turn of the loop copies
        // out of it.
        bufferStart_ = pos_;
        held_ = source_.readAt(pos_, buffer_.data(), buffer_.size());
        if (held_ == 0) break;
    }
    return done;
}

bool ByteReader::hasMore(std::uint64_t count) const
{
    if (count == 0) return true;
    // With 100 bytes held and the position 90 into them, 10 remain: a count of 10 is answered
    // here, 11 asks the source. The min keeps the difference at 0 when skip has moved past the
    // buffer.
    if (pos_ >= bufferStart_ && held_ - std::min<std::uint64_t>(held_, pos_ - bufferStart_) >= count)
        return true;
    std::uint8_t byte = 0;
    // If the last byte wanted exists, so do those before it; pos_ stays where it is.
    return source_.readAt(pos_ + count - 1, &byte, 1) == 1;
}
