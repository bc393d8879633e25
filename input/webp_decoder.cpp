// WebP over libwebp.
//
// Layout: "RIFF", the 32-bit little-endian size of what follows, "WEBP",
// then chunks: a fourcc, a 32-bit little-endian length, the payload, one pad
// byte when the length is odd. A simple file holds one "VP8 " (lossy) or
// "VP8L" (lossless) chunk. The extended form starts with "VP8X" (flags: 0x10
// alpha, 0x02 animation; canvas width - 1 and height - 1 in 24 bits) and holds
// either ALPH + VP8 / VP8L, or ANIM followed by one ANMF chunk a frame: x / 2,
// y / 2, width - 1, height - 1, duration (24 bits each), a flags byte, then the
// frame's own ALPH / VP8 / VP8L chunks.
//
// The size is read from the first bytes and checked before the file is read
// whole. A still picture is decoded incrementally into a buffer of our own,
// so data that ends early tells how many rows arrived. An animation gives its
// first frame: its chunks become a still file of their own, decoded the same
// way and placed on the canvas; the rest of the canvas is white. Alpha is
// laid over white.

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/errors.h"
#include "input/byte_source.h"
#include "input/memory_budget.h"
#include "input/row_decoder.h"

namespace {

const char* statusText(VP8StatusCode status)
{
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "damaged WebP data";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported WebP feature";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "the file ends too early";
        default:
            return "cannot decode the WebP data";
    }
}

struct IDecoderDeleter {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// The first bytes always hold what WebPGetFeatures needs: the RIFF header
// and VP8X, or the first frame header of VP8 / VP8L.
constexpr std::size_t kHeadBytes = 4096;

class WebpDecoder final : public RowDecoder {
public:
    WebpDecoder(const ByteSource& source, const std::string& name);

private:
    void fetchRow(TColor* out) override;
    // Everything was decoded and checked when the file was opened.
    void passRows(int) override {}

    std::vector<std::uint8_t> readData(const ByteSource& source) const;
    void decodeFirstFrame(const std::vector<std::uint8_t>& data);
    [[noreturn]] void failStatus(VP8StatusCode status) const;
    // Decodes a still file into pixels_ (frameWidth_ x frameHeight_).
    void decodeStill(const std::uint8_t* data, std::size_t size);

    int frameLeft_ = 0;
    int frameTop_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int channels_ = 4;
    bool lossless_ = false;
    MemoryLease pixelsLease_;  // before pixels_: released after them
    PixelBytes pixels_;        // the frame, RGB or RGBA, rows top to bottom
};

WebpDecoder::WebpDecoder(const ByteSource& source, const std::string& name) : RowDecoder(name)
{
    std::vector<std::uint8_t> head(kHeadBytes);
    head.resize(source.readAt(0, head.data(), head.size()));
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) fail("the file ends before its picture's size");
    if (status != VP8_STATUS_OK) failStatus(status);
    setSize(features.width, features.height);
    lossless_ = features.format == 2;

    const std::vector<std::uint8_t> data = readData(source);
    if (features.has_animation) {
        decodeFirstFrame(data);
    } else {
        frameWidth_ = width();
        frameHeight_ = height();
        channels_ = features.has_alpha ? 4 : 3;
        decodeStill(data.data(), data.size());
    }
}

// The whole file, but no further than its RIFF header says (a hostile file
// may append gigabytes).
std::vector<std::uint8_t> WebpDecoder::readData(const ByteSource& source) const
{
    std::uint8_t riff[8];
    std::uint64_t size = source.size();
    if (source.readAt(0, riff, 8) == 8)
        size = std::min<std::uint64_t>(size, std::uint64_t{le32(riff + 4)} + 8);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    data.resize(source.readAt(0, data.data(), data.size()));
    return data;
}

void WebpDecoder::decodeStill(const std::uint8_t* data, std::size_t size)
{
    const auto stride = static_cast<std::size_t>(frameWidth_) * static_cast<std::size_t>(channels_);
    // A lossless frame is decoded through a picture of its own at 4 bytes a pixel.
    const std::size_t own =
        lossless_ ? static_cast<std::size_t>(frameWidth_) * static_cast<std::size_t>(frameHeight_) * 4 : 0;
    pixelsLease_ = MemoryLease(stride * static_cast<std::size_t>(frameHeight_) + own);
    // Not zeroed: libwebp writes every byte, and a failed decode shows none.
    pixels_ = PixelBytes(stride * static_cast<std::size_t>(frameHeight_));
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) fail("libwebp version mismatch");
    config.output.colorspace = channels_ == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels_.data();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = pixels_.size();
    const std::unique_ptr<WebPIDecoder, IDecoderDeleter> decoder(WebPIDecode(nullptr, 0, &config));
    if (decoder == nullptr) throw std::bad_alloc();
    const VP8StatusCode status = WebPIUpdate(decoder.get(), data, size);
    // Data that ends early: the rows decoded so far are complete.
    int rows = 0;
    if (status == VP8_STATUS_SUSPENDED &&
        WebPIDecGetRGB(decoder.get(), &rows, nullptr, nullptr, nullptr) == nullptr)
        rows = 0;
    if (status == VP8_STATUS_SUSPENDED) failEndsAtRow(frameTop_ + rows + 1);
    if (status != VP8_STATUS_OK) failStatus(status);
}

// Walks the chunks to the first ANMF and decodes its frame as a still file.
void WebpDecoder::decodeFirstFrame(const std::vector<std::uint8_t>& data)
{
    for (std::size_t at = 12; at + 8 <= data.size();) {
        const std::uint32_t length = le32(data.data() + at + 4);
        const std::size_t end = at + 8 + length;
        if (std::memcmp(data.data() + at, "ANMF", 4) != 0) {
            at = end + (length & 1);
            continue;
        }
        if (length < 16) fail("damaged animation frame");
        if (at + 8 + 16 > data.size()) failEndsAtRow(1);
        const std::uint8_t* frame = data.data() + at + 8;
        frameLeft_ = static_cast<int>(2 * le24(frame));
        frameTop_ = static_cast<int>(2 * le24(frame + 3));
        frameWidth_ = static_cast<int>(le24(frame + 6) + 1);
        frameHeight_ = static_cast<int>(le24(frame + 9) + 1);
        if (frameLeft_ + frameWidth_ > width() || frameTop_ + frameHeight_ > height())
            fail("the first frame lies outside the canvas");
        // The frame's chunks, cut short where the file is: decoding then
        // reports the rows that arrived.
        const std::size_t chunks = at + 8 + 16;
        const std::size_t stop = std::min(end, data.size());
        const bool alpha = stop >= chunks + 4 && std::memcmp(data.data() + chunks, "ALPH", 4) == 0;
        std::vector<std::uint8_t> still = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
        if (alpha) {
            // ALPH needs the extended header: flags (alpha) and the frame's size.
            still.insert(still.end(), {'V', 'P', '8', 'X', 10, 0, 0, 0, 0x10, 0, 0, 0});
            for (const int side : {frameWidth_, frameHeight_}) {
                const auto v = static_cast<std::uint32_t>(side - 1);
                still.insert(still.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                           static_cast<std::uint8_t>(v >> 16)});
            }
        }
        still.insert(still.end(), data.begin() + static_cast<std::ptrdiff_t>(std::min(chunks, stop)),
                     data.begin() + static_cast<std::ptrdiff_t>(stop));
        putLe32(still.data() + 4, static_cast<std::uint32_t>(still.size() - 8 + (end - stop)));
        channels_ = 4;
        decodeStill(still.data(), still.size());
        return;
    }
    fail("the animation holds no frame");
}

void WebpDecoder::failStatus(VP8StatusCode status) const
{
    if (status == VP8_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
    fail(statusText(status));
}

void WebpDecoder::fetchRow(TColor* out)
{
    std::fill(out, out + width(), kWhite);
    const int row = nextRow() - frameTop_;
    if (row >= 0 && row < frameHeight_) {
        const std::uint8_t* p = pixels_.data() + static_cast<std::size_t>(row) *
                                                     static_cast<std::size_t>(frameWidth_) *
                                                     static_cast<std::size_t>(channels_);
        TColor* to = out + frameLeft_;
        for (int x = 0; x < frameWidth_; ++x, p += channels_)
            to[x] = channels_ == 4 ? rgbaOverWhite(p[0], p[1], p[2], p[3]) : rgb(p[0], p[1], p[2]);
    }
}

}  // namespace

std::unique_ptr<RowDecoder> openWebpDecoder(const ByteSource& source, const std::string& name)
{
    return std::make_unique<WebpDecoder>(source, name);
}
