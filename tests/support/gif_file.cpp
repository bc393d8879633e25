/*
 * Builds the bytes of a GIF file from a GifLayout, and makes a one-frame GifLayout from a
 * TestImage by reducing its colours to a fixed palette of 256. Each frame's indices are put in
 * interlaced row order if asked, LZW-encoded by an encoder of their own, then cut into
 * length-prefixed blocks. The colour tables and the flag bytes that announce them take their size
 * from the same log2 helper, so the two agree.
 */
#include "support/gif_file.h"

#include <algorithm>
#include <unordered_map>

namespace testpics {

namespace {

// log2 of the table size the file stores for n entries: 2 to 256 entries.
int tableBits(std::size_t n)
{
    // 5 entries give 3 (a table of 8); 0 or 1 entry still gives 1, and more than 256 stay at 8.
    int bits = 1;
    while ((std::size_t{1} << bits) < n && bits < 8) ++bits;
    return bits;
}

// Fills the table up to its power of two with default colours, since the file states only the log2
// of the size; entries past the 256th are dropped.
void putTable(Bytes& out, const std::vector<GifColor>& palette)
{
    const std::size_t size = std::size_t{1} << tableBits(palette.size());
    for (std::size_t i = 0; i < size; ++i) {
        const GifColor c = i < palette.size() ? palette[i] : GifColor{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
}

// The encoder keeps the order of giflib's: a code is written at the current
// width, the width grows once the next free code no longer fits, then the new
// string enters the table; a full table (4095) sends a clear code instead.
class LzwEncoder {
public:
    // Every index must be below 1 << minCodeSize, or it would be read as the clear or end code.
    explicit LzwEncoder(int minCodeSize) : min_(minCodeSize), clear_(1 << minCodeSize), end_(clear_ + 1)
    {
        reset();
    }

    // Good for one call per object: reset() leaves the output and the pending bits alone. Empty
    // input gives just a clear and an end code.
    Bytes encode(const std::vector<std::uint8_t>& indices)
    {
        put(clear_);
        if (!indices.empty()) {
            int prefix = indices[0];
            for (std::size_t i = 1; i < indices.size(); ++i) {
                const int k = indices[i];
                // A prefix stays below 4095 and k below 256, so each pair has a key of its own.
                const auto key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(k);
                const auto found = table_.find(key);
                if (found != table_.end()) {
                    prefix = found->second;
                    continue;
                }
                put(prefix);
                prefix = k;
                if (next_ >= 4095) {
                    // The clear code still goes out at the old width; reset() must come after it.
                    put(clear_);
                    reset();
                } else {
                    table_[key] = next_++;
                }
            }
            put(prefix);
        }
        put(end_);
        // Fewer than 8 bits are left here; the last byte's unused high bits are zero.
        if (held_ > 0) bytes_.push_back(static_cast<std::uint8_t>(acc_));
        return bytes_;
    }

private:
    void reset()
    {
        table_.clear();
        next_ = end_ + 1;
        width_ = min_ + 1;
    }

    void put(int code)
    {
        acc_ |= static_cast<std::uint32_t>(code) << held_;
        held_ += width_;
        while (held_ >= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
            acc_ >>= 8;
            held_ -= 8;
        }
        // A decoder adds each string one code later than the encoder, so the check comes after the
        // write and before the new entry. With a minimum size of 2 the first free code is 6: the
        // third code after the clear still takes 3 bits, then next_ is 8 and the fourth takes 4.
        if (next_ >= (1 << width_) && width_ < 12) ++width_;
    }

    int min_;
    int clear_;
    int end_;
    int next_ = 0;
    int width_ = 0;
    std::unordered_map<std::uint32_t, int> table_;
    Bytes bytes_;
    std::uint32_t acc_ = 0;
    int held_ = 0;
};

// Rows in the order of the four passes: for a height of 10, rows 0 8, 4, 2 6, 1 3 5 7 9. The frame
// must hold width x height indices, as rows are copied without a check.
std::vector<std::uint8_t> interlacedOrder(const GifFrame& frame)
{
    std::vector<std::uint8_t> out;
    out.reserve(frame.indices.size());
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    const auto width = static_cast<std::size_t>(frame.width);
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < frame.height; y += steps[pass]) {
            const auto row =
                frame.indices.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width);
            out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(width));
        }
    }
    return out;
}

}  // namespace

Bytes gifFile(const GifLayout& layout)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    putLe16(out, layout.screenWidth);
    putLe16(out, layout.screenHeight);
    const bool global = !layout.globalPalette.empty();
    out.push_back(
        static_cast<std::uint8_t>(global ? 0xF0 | (tableBits(layout.globalPalette.size()) - 1) : 0x70));
    out.push_back(0);  // background
    out.push_back(0);  // aspect
    if (global) putTable(out, layout.globalPalette);

    for (const GifFrame& frame : layout.frames) {
        // A negative index means no transparency. The block goes before the image it applies to.
        if (frame.transparentIndex >= 0)
            out.insert(out.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00,
                                   static_cast<std::uint8_t>(frame.transparentIndex), 0x00});
        out.push_back(0x2C);
        putLe16(out, frame.left);
        putLe16(out, frame.top);
        putLe16(out, frame.width);
        putLe16(out, frame.height);
        const bool local = !frame.localPalette.empty();
        out.push_back(static_cast<std::uint8_t>(
            (local ? 0x80 | (tableBits(frame.localPalette.size()) - 1) : 0) | (frame.interlaced ? 0x40 : 0)));
        if (local) putTable(out, frame.localPalette);

        int codeSize = layout.minCodeSize;
        if (codeSize == 0) {
            const std::size_t colours = local ? frame.localPalette.size() : layout.globalPalette.size();
            // The highest index counts too, so one beyond the palette still stays below the clear
            // code: 4 colours with an index 9 give size 4. Two colours still give 2, the smallest
            // size GIF allows.
            const std::uint8_t top =
                frame.indices.empty() ? 0 : *std::max_element(frame.indices.begin(), frame.indices.end());
            codeSize = std::max(2, tableBits(std::max<std::size_t>(colours, std::size_t{top} + 1)));
        }
        out.push_back(static_cast<std::uint8_t>(codeSize));
        const Bytes data =
            LzwEncoder(codeSize).encode(frame.interlaced ? interlacedOrder(frame) : frame.indices);
        // A length must fit one byte: 600 bytes become blocks of 255, 255 and 90, and the zero
        // length after the loop ends the data.
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

GifLayout gifLayout(const TestImage& image)
{
    GifLayout layout;
    layout.screenWidth = image.width;
    layout.screenHeight = image.height;
    for (int i = 0; i < 256; ++i)
        layout.globalPalette.push_back({static_cast<std::uint8_t>((i >> 5) * 255 / 7),
                                        static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7),
                                        static_cast<std::uint8_t>((i & 3) * 255 / 3)});
    GifFrame frame;
    frame.width = image.width;
    frame.height = image.height;
    bool transparent = false;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.sample(x, y, 3) < 0x8000) {
                transparent = true;
                frame.indices.push_back(0);
                continue;
            }
            // Three bits of red, three of green, two of blue, matching the palette above: (200,
            // 100, 50) gives 192 + 12 + 0 = 204, whose entry is (218, 109, 0).
            frame.indices.push_back(static_cast<std::uint8_t>((image.sample8(x, y, 0) >> 5 << 5) |
                                                              (image.sample8(x, y, 1) >> 5 << 2) |
                                                              (image.sample8(x, y, 2) >> 6)));
        }
    }
    // Index 0 now means transparent, so opaque pixels that fell on it move to index 1, the
    // near-black (0, 0, 85). This needs a second pass because a transparent pixel may come after
    // them; without one, index 0 stays black.
    if (transparent) {
        frame.transparentIndex = 0;
        for (std::size_t i = 0; i < frame.indices.size(); ++i) {
            const auto x = static_cast<int>(i % static_cast<std::size_t>(image.width));
            const auto y = static_cast<int>(i / static_cast<std::size_t>(image.width));
            if (frame.indices[i] == 0 && image.sample(x, y, 3) >= 0x8000) frame.indices[i] = 1;
        }
    }
    layout.frames.push_back(std::move(frame));
    return layout;
}

}  // namespace testpics
