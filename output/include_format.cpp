#include "output/include_format.h"

std::uint8_t levelOfDrawing(char c)
{
    std::uint8_t level = 0;
    while (level < kLevelCount && kGreyLevels[level].drawing != c) ++level;
    return level;
}

std::string drawingText(const GreyPicture& grey, std::string_view lineEnd)
{
    std::string text;
    text.reserve((static_cast<std::size_t>(grey.width()) + lineEnd.size()) *
                 static_cast<std::size_t>(grey.height()));
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width(); ++x) text += kGreyLevels[row[x]].drawing;
        text += lineEnd;
    }
    return text;
}
