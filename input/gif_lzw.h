#pragma once
// GIF's LZW image data, decoded by copying each code's string whole, where
// giflib walks every code's chain a pixel at a time. It decodes plain data
// only: the first thing that is not (a code not yet in the table, an end code
// or a data end before the last pixel, a code size giflib does not take as
// such) stops it, and the caller hands the frame to giflib, whose verdict and
// pixels then stand. The counters follow giflib's to the letter (when a code
// grows a bit, when the full table stops growing), so that the two give the
// same pixels wherever this one decodes.

#include <cstdint>
#include <vector>

#include "input/byte_source.h"

class GifLzw {
public:
    // `codeSize`: the byte before the image data; `reader` stands at the
    // first data sub-block's length.
    GifLzw(int codeSize, ByteReader& reader);
    // Whether the data can be decoded here at all.
    bool usable() const { return usable_; }
    // The next `count` pixels of the frame; false when the data is not plain
    // (nothing is then known of `out`).
    bool decode(std::uint8_t* out, int count);
    // After the frame's last pixel: passes over the rest of the data to its
    // terminator, as giflib does; false where that is not plain either.
    bool finish();

private:
    // giflib's counters, named as its own: RunningCode (two past the entry
    // the next code defines), RunningBits, MaxCode1, LastCode.
    struct Counters {
        int running = 0;
        int bits = 0;
        int max1 = 0;
        int last = -1;
        // As after a clear code.
        void reset(int codeSize)
        {
            running = (1 << codeSize) + 2;
            bits = codeSize + 1;
            max1 = 1 << bits;
            last = -1;
        }
    };
    // The next data sub-block into `block_`: its size, 0 at the terminator
    // or the data's end, which plain data never meets before its last pixel.
    int nextBlock();

    ByteReader& reader_;
    bool usable_ = false;
    int codeSize_ = 0;
    int clearCode_ = 0;
    int eofCode_ = 0;
    Counters counters_;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::uint8_t block_[256] = {};
    int blockLeft_ = 0;  // bytes of the current sub-block not yet taken
    int blockAt_ = 0;
    // The output since the last clear, after the literals' own bytes: each
    // code's string is copied to its end, and a new entry is where the last
    // code's output began, one byte longer (its next byte is this code's
    // first). Once the table is full nothing new refers to it, and strings
    // go straight to the caller. `start_` and `length_` name each code's
    // string in it.
    std::vector<std::uint32_t> start_;
    std::vector<std::uint16_t> length_;
    std::vector<std::uint8_t> strings_;  // grown by doubling; `used_` of it hold output
    std::size_t used_ = 0;
    std::size_t delivered_ = 0;    // of the output in `strings_`, what the caller has
    std::uint32_t lastOutAt_ = 0;  // where the last code's output began
    // With the table full: what is left of the last code's string for the next call.
    std::uint32_t pendingAt_ = 0;
    int pendingLeft_ = 0;
};
