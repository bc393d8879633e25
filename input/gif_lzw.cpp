#include "input/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kMaxCode = 4095;  // giflib's LZ_MAX_CODE
constexpr int kMaxBits = 12;    // LZ_BITS

// Most strings of a photo are a few bytes long: a loop beats a call.
inline void copyBytes(std::uint8_t* to, const std::uint8_t* from, int n)
{
    if (n > 16) {
        std::memcpy(to, from, static_cast<std::size_t>(n));
        return;
    }
    for (int i = 0; i < n; ++i) to[i] = from[i];
}
}  // namespace

GifLzw::GifLzw(int codeSize, ByteReader& reader)
    : reader_(reader), start_(kMaxCode + 1), length_(kMaxCode + 1, 0)
{
    // giflib takes 0 and 1 as well, with codes that make little sense; they
    // are its to decode.
    usable_ = codeSize >= 2 && codeSize <= 8;
    if (!usable_) return;
    codeSize_ = codeSize;
    clearCode_ = 1 << codeSize;
    eofCode_ = clearCode_ + 1;
    // The literals' strings: their own bytes, at the start of `strings_` for good.
    strings_.resize(64 * 1024);
    for (int c = 0; c < clearCode_; ++c) {
        strings_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
        start_[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(c);
        length_[static_cast<std::size_t>(c)] = 1;
    }
    used_ = delivered_ = static_cast<std::size_t>(clearCode_);
    counters_.reset(codeSize);
}

int GifLzw::nextBlock()
{
    std::uint8_t size = 0;
    if (reader_.read(&size, 1) != 1 || size == 0) return 0;
    if (reader_.read(block_, size) != size) return 0;
    return size;
}

bool GifLzw::decode(std::uint8_t* out, int count)
{
    int done = 0;
    // What the last call left: a string's tail with the table full, or the
    // output after the caller's last pixel.
    if (pendingLeft_ > 0) {
        const int n = std::min(pendingLeft_, count);
        copyBytes(out, strings_.data() + pendingAt_, n);
        pendingAt_ += static_cast<std::uint32_t>(n);
        pendingLeft_ -= n;
        done = n;
    }
    if (delivered_ < used_) {
        const int n = static_cast<int>(std::min(used_ - delivered_, static_cast<std::size_t>(count - done)));
        std::memcpy(out + done, strings_.data() + delivered_, static_cast<std::size_t>(n));
        delivered_ += static_cast<std::size_t>(n);
        done += n;
    }
    // The state in locals while the loop runs: a store of a byte may alias
    // any member, which the compiler would then read again after each.
    std::uint32_t* const start = start_.data();
    std::uint16_t* const lengths = length_.data();
    std::uint8_t* strings = strings_.data();
    std::size_t capacity = strings_.size();
    std::size_t used = used_;
    std::uint32_t lastOutAt = lastOutAt_;
    Counters c = counters_;
    const int clearCode = clearCode_;
    const int eofCode = eofCode_;
    std::uint64_t bits = bits_;
    int bitCount = bitCount_;
    const std::uint8_t* block = block_ + blockAt_;
    int blockLeft = blockLeft_;
    // The output appended in this call, from `appendedFrom` in `strings`,
    // belongs at `out + appendedTo`; handed over in one copy.
    std::size_t appendedFrom = used;
    int appendedTo = done;
    const auto handOver = [&] {
        const std::size_t n = std::min(used - appendedFrom, static_cast<std::size_t>(count - appendedTo));
        std::memcpy(out + appendedTo, strings + appendedFrom, n);
        delivered_ = appendedFrom + n;
        appendedFrom = used;
        appendedTo = done;
    };
    bool plain = true;
    while (done < count) {
        // Whole bytes while the sub-block has them, up to 56 bits in hand.
        while (bitCount < c.bits) {
            while (bitCount <= 48 && blockLeft > 0) {
                bits |= static_cast<std::uint64_t>(*block++) << bitCount;
                --blockLeft;
                bitCount += 8;
            }
            if (bitCount >= c.bits) break;
            blockLeft = nextBlock();
            block = block_;
            if (blockLeft == 0) break;
        }
        if (bitCount < c.bits) {
            plain = false;
            break;
        }
        const int code = static_cast<int>(bits & ((1u << c.bits) - 1));
        bits >>= c.bits;
        bitCount -= c.bits;
        // giflib's step after every code read.
        if (c.running < kMaxCode + 2 && ++c.running > c.max1 && c.bits < kMaxBits) {
            c.max1 <<= 1;
            ++c.bits;
        }
        if (code == clearCode) {
            // giflib resets its counters here, after the step above; the
            // output so far goes to the caller before its place is reused.
            handOver();
            used = static_cast<std::size_t>(clearCode);
            appendedFrom = used;
            std::fill(lengths + clearCode, lengths + kMaxCode + 1, std::uint16_t{0});
            c.reset(codeSize_);
            continue;
        }
        if (code == eofCode) {  // before the last pixel: giflib's error to word
            plain = false;
            break;
        }
        const int next = c.running - 2;  // the entry this code defines, if any
        const bool full = next > kMaxCode || lengths[next] != 0;
        const bool defines = c.last >= 0 && !full;
        int length = lengths[code];
        // Only the code about to be defined may come before its entry: the
        // last code's string and its own first byte.
        if (length == 0 && (code != next || !defines)) {
            plain = false;
            break;
        }
        if (!full) {
            const int lastLength = c.last >= 0 ? lengths[c.last] : 0;
            const int outLength = length > 0 ? length : lastLength + 1;
            if (used + static_cast<std::size_t>(outLength) > capacity) {
                strings_.resize(2 * capacity);
                strings = strings_.data();
                capacity = strings_.size();
            }
            if (length > 0) {
                copyBytes(strings + used, strings + start[code], length);
            } else {
                copyBytes(strings + used, strings + lastOutAt, lastLength);
                strings[used + static_cast<std::size_t>(lastLength)] = strings[lastOutAt];
            }
            if (defines) {
                start[next] = lastOutAt;
                lengths[next] = static_cast<std::uint16_t>(lastLength + 1);
            }
            lastOutAt = static_cast<std::uint32_t>(used);
            used += static_cast<std::size_t>(outLength);
            done += outLength;
        } else {
            // Nothing new will refer to this output: straight to the caller.
            handOver();
            const std::uint32_t at = start[code];
            const int n = std::min(length, count - done);
            copyBytes(out + done, strings + at, n);
            done += n;
            appendedTo = done;
            if (n < length) {
                pendingAt_ = at + static_cast<std::uint32_t>(n);
                pendingLeft_ = length - n;
            }
        }
        c.last = code;
    }
    if (plain) handOver();
    bits_ = bits;
    bitCount_ = bitCount;
    blockAt_ = static_cast<int>(block - block_);
    blockLeft_ = blockLeft;
    used_ = used;
    lastOutAt_ = lastOutAt;
    counters_ = c;
    return plain;
}

bool GifLzw::finish()
{
    // The rest of the current sub-block, then whole ones to the terminator.
    blockLeft_ = 0;
    for (;;) {
        std::uint8_t size = 0;
        if (reader_.read(&size, 1) != 1) return false;
        if (size == 0) return true;
        if (!reader_.hasMore(size)) return false;
        reader_.skip(size);
    }
}
