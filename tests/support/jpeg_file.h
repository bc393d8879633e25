#pragma once
// JPEG test files written by libjpeg's own compressor, in the layouts real
// files come in: every colour space, chroma sampling, progressive or
// sequential, Huffman or arithmetic coding, with or without restart markers.

#include <vector>

#include "support/test_image.h"

namespace testpics {

enum class JpegColour {
    Grey,   // one component: libjpeg's luma of the colour
    YCbCr,  // the usual colour JPEG (JFIF)
    Rgb,    // three components stored as R, G, B (Adobe marker, transform 0)
    Cmyk,   // four components, Adobe marker, transform 0
    Ycck,   // four components, Adobe marker, transform 2
};

// One scan of a progressive script: the components it codes (indexes in the
// file's order), the coefficient band Ss..Se and the successive-approximation
// bits Ah, Al (see libjpeg's jpeg_scan_info).
struct JpegScan {
    std::vector<int> components;
    int ss = 0;
    int se = 63;
    int ah = 0;
    int al = 0;
};

struct JpegLayout {
    JpegColour colour = JpegColour::YCbCr;
    // Sampling factors of the first component; every other component is 1 x 1.
    // 2 x 2 is 4:2:0, 2 x 1 4:2:2, 1 x 2 4:4:0, 1 x 1 4:4:4, 4 x 1 4:1:1, 4 x 2 4:1:0.
    int hSampling = 2;
    int vSampling = 2;
    int quality = 90;
    bool progressive = false;  // libjpeg's simple progression
    // These scans in this order instead (progressive or not, as they say);
    // libjpeg refuses a script that does not code every coefficient once.
    std::vector<JpegScan> scans;
    bool arithmetic = false;
    int restartInterval = 0;  // MCUs between restart markers; 0 writes none
};

// The image as a JPEG. The colour comes from the high bytes of red, green and
// blue; alpha is dropped, except in Cmyk and Ycck, where the four channels'
// high bytes are the stored C, M, Y, K samples, inverted as Adobe programs
// store them (255 is no ink). Throws std::runtime_error with libjpeg's message
// for a layout libjpeg refuses; libjpeg prints nothing.
Bytes jpegFile(const TestImage& image, const JpegLayout& layout = {});

}  // namespace testpics
