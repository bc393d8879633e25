/*
 * Builds the binary form in one string, checking the layout and both sides before any byte is
 * made.
 */
#include "output/binary_writer.h"

#include "common/errors.h"

std::string binaryBytes(const GreyPicture& grey, const PixelLayout& layout)
{
    requireValidLayout(layout);
    if (!sidesFit(layout, grey.width(), grey.height())) {
        throw Error("the binary form holds sides up to " + std::to_string(maxSide(layout)) +
                    ", the picture is " + std::to_string(grey.width()) + "x" + std::to_string(grey.height()));
    }
    std::string bytes;
    for (const int side : {grey.width(), grey.height()}) {
        if (layout.sizeBytes == 0) break;
        bytes += static_cast<char>(side & 255);
        // A side of 400 gives 144, then 1, as 400 = 256 + 144.
        if (layout.sizeBytes == 2) bytes += static_cast<char>(side >> 8);
    }
    bytes += packedBytes(grey, layout);
    return bytes;
}
