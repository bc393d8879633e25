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
    bool fillBits();
    void clear();

    ByteReader& reader_;
    bool usable_ = false;
    int clearCode_ = 0;
    int eofCode_ = 0;
    int runningCode_ = 0;  // giflib's RunningCode: two past the entry the next code defines
    int runningBits_ = 0;
    int maxCode1_ = 0;
    int lastCode_ = -1;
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
