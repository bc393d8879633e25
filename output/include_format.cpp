#include "output/include_format.h"

unsigned pixelCode(TColor pixel)
{
    switch (redOf(pixel)) {
        case 255:
            return 0;
        case 170:
            return 1;
        case 85:
            return 2;
        default:
            return 3;
    }
}

std::string drawingText(const Picture& grey, std::string_view lineEnd)
{
    std::string text;
    text.reserve((static_cast<std::size_t>(grey.width()) + lineEnd.size()) *
                 static_cast<std::size_t>(grey.height()));
    for (int y = 0; y < grey.height(); ++y) {
        const TColor* row = grey.row(y);
        for (int x = 0; x < grey.width(); ++x) text += kDrawingChars[pixelCode(row[x])];
        text += lineEnd;
    }
    return text;
}

std::string packedBytes(const Picture& grey, BitOrder order)
{
    std::string bytes;
    bytes.reserve((static_cast<std::size_t>(grey.width()) * static_cast<std::size_t>(grey.height()) + 3) / 4);
    unsigned packed = 0;
    unsigned count = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const TColor* row = grey.row(y);
        for (int x = 0; x < grey.width(); ++x) {
            packed |= pixelCode(row[x]) << codeShift(order, count);
            if (++count == 4) {
                bytes += static_cast<char>(packed);
                packed = 0;
                count = 0;
            }
        }
    }
    if (count > 0) bytes += static_cast<char>(packed);
    return bytes;
}
