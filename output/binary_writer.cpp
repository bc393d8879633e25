#include "output/binary_writer.h"

#include "common/errors.h"

std::string binaryBytes(const GreyPicture& grey, const PixelLayout& layout)
{
    const int maxSide = layout.sizeBytes == 2 ? 65535 : 255;
    if (grey.width() > maxSide || grey.height() > maxSide) {
        throw Error("the binary form holds sides up to " + std::to_string(maxSide) + ", the picture is " +
                    std::to_string(grey.width()) + "x" + std::to_string(grey.height()));
    }
    std::string bytes;
    for (const int side : {grey.width(), grey.height()}) {
        bytes += static_cast<char>(side & 255);
        if (layout.sizeBytes == 2) bytes += static_cast<char>(side >> 8);
    }
    bytes += packedBytes(grey, layout);
    return bytes;
}

std::string binaryBytes(const GreyPicture& grey, BitOrder order)
{
    PixelLayout layout;
    layout.bitOrder = order;
    return binaryBytes(grey, layout);
}
