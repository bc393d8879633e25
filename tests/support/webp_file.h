#pragma once
// WebP files for the tests, encoded by libwebp's simple API: lossy or
// lossless, with or without the alpha channel, optionally wrapped by hand into
// an animated container.
//
// A still file is "RIFF" size "WEBP" and either one VP8 chunk (lossy), one
// VP8L chunk (lossless) or, for lossy with alpha, VP8X + ALPH + VP8. The
// animated container is "RIFF" size "WEBP", VP8X (flags: animation, alpha;
// canvas width - 1 and height - 1 in 24 bits), ANIM (background colour,
// loop count), then one ANMF chunk a frame: x / 2 and y / 2, width - 1 and
// height - 1 (24 bits each), duration (24 bits), flags (blend, dispose),
// followed by the frame's own ALPH / VP8 / VP8L chunks. Chunks are padded to
// an even length.

#include "support/test_image.h"

namespace testpics {

struct WebpLayout {
    bool lossless = false;
    float quality = 90;  // lossy quality, 0 to 100
    bool alpha = true;   // encode the picture's alpha (false: RGB only)
    // Animated container: the picture is the first frame, at (frameLeft,
    // frameTop) (even numbers) on a canvas of canvasWidth x canvasHeight (0: the
    // picture's size); with secondFrame, a second frame (the picture's colours
    // inverted) follows, which a reader of the first frame must ignore.
    bool animated = false;
    int canvasWidth = 0;
    int canvasHeight = 0;
    int frameLeft = 0;
    int frameTop = 0;
    bool secondFrame = true;
};

// Throws std::runtime_error when libwebp refuses the picture.
Bytes webpFile(const TestImage& image, const WebpLayout& layout = {});

}  // namespace testpics
