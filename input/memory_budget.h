#pragma once
// The buffers a decoder holds for a whole picture at once (an interlaced PNG
// or GIF, an RLE bitmap, a WebP frame, a TIFF strip of every row, a
// progressive JPEG's coefficients) count against one budget for the process:
// the decoding limit. Each decode is held to that limit on its own; the
// budget keeps parallel jobs from holding it several times over. A lease that
// does not fit waits until other jobs have given theirs back; one larger than
// the whole budget waits until it is alone, so that the decoder's own limit,
// not a wait for ever, decides.
//
// A decoder takes at most one lease at a time, so two waiting jobs can never
// hold what the other waits for.

#include <cstddef>

class MemoryLease {
public:
    MemoryLease() = default;
    // Waits until `bytes` fit into what the other leases leave.
    explicit MemoryLease(std::size_t bytes);
    MemoryLease(MemoryLease&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
    MemoryLease& operator=(MemoryLease&& other) noexcept;
    MemoryLease(const MemoryLease&) = delete;
    MemoryLease& operator=(const MemoryLease&) = delete;
    ~MemoryLease() { release(); }

    std::size_t bytes() const { return bytes_; }
    void release() noexcept;

    // Bytes the process's leases hold now (for tests and benchmarks).
    static std::size_t held();

private:
    std::size_t bytes_ = 0;
};
