/*
 * Puts two size bytes in front of what packedBytes returns; sides are checked first because 256
 * would wrap to 0 in its byte.
 */
#include "output/binary_writer.h"

#include "common/errors.h"

std::string binaryBytes(const GreyPicture& grey, BitOrder order)
{
    if (grey.width() > 255 || grey.height() > 255) {
        throw Error("the binary form holds sides up to 255, the picture is " + std::to_string(grey.width()) +
                    "x" + std::to_string(grey.height()));
    }
    std::string bytes;
    bytes += static_cast<char>(grey.width());
    bytes += static_cast<char>(grey.height());
    bytes += packedBytes(grey, order);
    return bytes;
}
