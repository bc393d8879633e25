#pragma once
// Where a decoder reads its bytes from: a file, read with pread so that a
// decoder may jump (bottom-up rows, TIFF directories), or memory (an icon's
// PNG entry, the fuzzers). A stream that cannot seek (a pipe, a FIFO, a
// character device) is buffered as far as a decoder has asked, never further,
// so /dev/zero costs only the bytes its signature check looks at, and is grown
// as data arrive: telling the size of a small stream costs only its bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/unique_fd.h"

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Copies up to `count` bytes from `pos` into `to` and returns how many it
    // copied: fewer only where the data ends. Throws EInOutError when reading fails.
    virtual std::size_t readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const = 0;

    // The length of the data (a stream is read to its end to tell).
    virtual std::uint64_t size() const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const override;
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

// A file opened for reading (openForReading). Throws EInOutError when the name
// leads nowhere (2 "File not found", 3 "Invalid filename") or no descriptor is
// left (4), EFOpenError when the file exists but cannot be read (no
// permission, a directory).
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path);
    std::size_t readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const override;
    std::uint64_t size() const override;

private:
    // Reads the stream on until `end` bytes are held, or it ends.
    void fill(std::uint64_t end) const;

    UniqueFd fd_;
    bool seekable_ = false;
    std::uint64_t size_ = 0;
    // Only for streams: what has been read so far, in chunks of kChunk bytes,
    // so that growing never copies what is held (the peak stays near what
    // the stream brought).
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    mutable std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
    mutable std::uint64_t buffered_ = 0;
    mutable bool streamEnded_ = false;
};

// Sequential reading over a source, for the libraries that pull bytes in order.
// With a buffer, reads smaller than it are served from one readAt of a
// buffer's worth (giflib asks for a few bytes at a time: without it a file of
// many small blocks costs a system call for each); larger ones go straight
// to the source.
class ByteReader {
public:
    explicit ByteReader(const ByteSource& source, std::uint64_t start = 0, std::size_t bufferBytes = 0)
        : source_(source), pos_(start), buffer_(bufferBytes)
    {
    }
    // Up to `count` bytes; fewer only at the end of the data.
    std::size_t read(std::uint8_t* to, std::size_t count);
    // One byte; false at the end of the data. Served from the buffer without
    // a call where it can be (the BMP RLE stream is read a byte at a time).
    bool next(std::uint8_t& to)
    {
        // Below the buffer the difference wraps past held_: one comparison.
        const std::uint64_t at = pos_ - bufferStart_;
        if (at < held_) {
            to = buffer_[static_cast<std::size_t>(at)];
            ++pos_;
            return true;
        }
        return read(&to, 1) == 1;
    }
    // Whether at least `count` more bytes follow the position.
    bool hasMore(std::uint64_t count) const;
    void skip(std::uint64_t count) { pos_ += count; }
    std::uint64_t position() const { return pos_; }

private:
    const ByteSource& source_;
    std::uint64_t pos_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0;  // where in the source buffer_[0] stands
    std::size_t held_ = 0;           // bytes of buffer_ that hold data
};
