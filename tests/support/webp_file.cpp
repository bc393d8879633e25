/*
 * Lays the picture out as interleaved 8-bit samples, has libwebp encode them into a complete still
 * file, and either returns that file or moves its image chunks into an animation frame. Both
 * routes go through stillFile, so the first frame is compressed exactly as a still file of the
 * same layout. The animation is built from the inside out, because a chunk's length is written
 * before its payload: frame payload, chunk list, then the RIFF header.
 */
#include "support/webp_file.h"

#include <webp/encode.h>
#include <webp/types.h>

#include <stdexcept>
#include <string>

namespace testpics {

namespace {

void putChunk(Bytes& out, const char* fourcc, const Bytes& payload)
{
    out.insert(out.end(), fourcc, fourcc + 4);
    // The length leaves out the pad byte: a 5-byte payload is stored with length 5 but takes 8 + 5
    // + 1 = 14 bytes. frameChunks steps over chunks by the same rule.
    putLe(out, static_cast<std::uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0) out.push_back(0);
}

Bytes stillFile(const TestImage& image, const WebpLayout& layout, bool inverted)
{
    const int channels = layout.alpha ? 4 : 3;
    Bytes pixels;
    pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                   static_cast<std::size_t>(channels));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::uint8_t v = image.sample8(x, y, c);
                // Only colour is inverted; alpha keeps its value, so both frames have the same
                // transparency going into the encoder.
                pixels.push_back(inverted && c < 3 ? static_cast<std::uint8_t>(255 - v) : v);
            }
        }
    }
    std::uint8_t* encoded = nullptr;
    const int stride = image.width * channels;
    std::size_t size = 0;
    if (layout.lossless) {
        size = layout.alpha
                   ? WebPEncodeLosslessRGBA(pixels.data(), image.width, image.height, stride, &encoded)
                   : WebPEncodeLosslessRGB(pixels.data(), image.width, image.height, stride, &encoded);
    } else {
        size =
            layout.alpha
                ? WebPEncodeRGBA(pixels.data(), image.width, image.height, stride, layout.quality, &encoded)
                : WebPEncodeRGB(pixels.data(), image.width, image.height, stride, layout.quality, &encoded);
    }
    // The simple API reports failure only as a size of 0.
    if (size == 0) {
        WebPFree(encoded);
        throw std::runtime_error("webpFile: libwebp cannot encode a " + std::to_string(image.width) + " x " +
                                 std::to_string(image.height) + " picture");
    }
    // The buffer belongs to libwebp, so it is copied before WebPFree releases it.
    Bytes file(encoded, encoded + size);
    WebPFree(encoded);
    return file;
}

// The ALPH, VP8 and VP8L chunks of a still file, as an animation frame holds them.
Bytes frameChunks(const Bytes& still)
{
    Bytes out;
    // Starts after the 12 bytes of "RIFF", size and "WEBP". A first chunk of length 5 ends at 12 +
    // 8 + 5 + 1 = 26, where the next begins.
    for (std::size_t at = 12; at + 8 <= still.size();) {
        const std::string fourcc(still.begin() + static_cast<std::ptrdiff_t>(at),
                                 still.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t length = getLe32(still, at + 4);
        const std::size_t end = at + 8 + length + length % 2;
        // VP8X describes a whole file; inside a frame, the ANMF fields give the size instead.
        if (fourcc != "VP8X")
            out.insert(out.end(), still.begin() + static_cast<std::ptrdiff_t>(at),
                       still.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return out;
}

Bytes frame(const TestImage& image, const WebpLayout& layout, bool inverted)
{
    Bytes payload;
    // Halving drops the lowest bit: an offset of 6 is stored as 3, but 7 also becomes 3 and is
    // read back as 6.
    putLe(payload, static_cast<std::uint32_t>(layout.frameLeft / 2), 3);
    putLe(payload, static_cast<std::uint32_t>(layout.frameTop / 2), 3);
    putLe(payload, static_cast<std::uint32_t>(image.width - 1), 3);
    putLe(payload, static_cast<std::uint32_t>(image.height - 1), 3);
    putLe(payload, 100, 3);  // duration in ms
    payload.push_back(0);    // blend with the canvas, no disposal
    const Bytes chunks = frameChunks(stillFile(image, layout, inverted));
    payload.insert(payload.end(), chunks.begin(), chunks.end());
    return payload;
}

}  // namespace

Bytes webpFile(const TestImage& image, const WebpLayout& layout)
{
    if (!layout.animated) return stillFile(image, layout, false);

    Bytes body = {'W', 'E', 'B', 'P'};
    Bytes header;
    // Gives 0x12 with alpha and 0x02 without; three reserved zero bytes follow.
    header.push_back(static_cast<std::uint8_t>(0x02 | (layout.alpha ? 0x10 : 0)));
    putLe(header, 0, 3);
    putLe(header, static_cast<std::uint32_t>((layout.canvasWidth > 0 ? layout.canvasWidth : image.width) - 1),
          3);
    putLe(header,
          static_cast<std::uint32_t>((layout.canvasHeight > 0 ? layout.canvasHeight : image.height) - 1), 3);
    putChunk(body, "VP8X", header);
    Bytes anim;
    putLe(anim, 0xFF000000u, 4);  // background: opaque black (a hint readers may ignore)
    putLe(anim, 0, 2);            // loop for ever
    putChunk(body, "ANIM", anim);
    putChunk(body, "ANMF", frame(image, layout, false));
    if (layout.secondFrame) putChunk(body, "ANMF", frame(image, layout, true));

    Bytes file = {'R', 'I', 'F', 'F'};
    // The RIFF size counts from "WEBP" onwards, which is why body begins with that tag and the 8
    // bytes before it are left out.
    putLe(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace testpics
