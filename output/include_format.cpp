/*
 * Maps grey levels to drawing characters and back, so that the include file's writer and reader
 * agree on them.
 */
#include "output/include_format.h"

std::uint8_t levelOfDrawing(char c, int levels)
{
    for (int level = 0; level < levels; ++level)
        if (drawingCharacter(levels, level) == c) return static_cast<std::uint8_t>(level);
    // Lies above every valid level, so callers can test for it.
    return kMaxLevels;
}

void appendHexDigits(std::string& out, std::uint8_t byte)
{
    static const char kHex[] = "0123456789abcdef";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

std::string drawingCharacters(int levels)
{
    std::string text;
    for (int level = 0; level < levels; ++level) text += drawingCharacter(levels, level);
    return text;
}

std::string drawingText(const GreyPicture& grey, std::string_view lineEnd, int levels)
{
    const std::string characters = drawingCharacters(levels);
    std::string text;
    // The exact final length, so the text grows without reallocation.
    text.reserve((static_cast<std::size_t>(grey.width()) + lineEnd.size()) *
                 static_cast<std::size_t>(grey.height()));
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* row = grey.row(y);
        // Each level must be below `levels`, or this reads past the characters.
        for (int x = 0; x < grey.width(); ++x) text += characters[static_cast<std::size_t>(row[x])];
        text += lineEnd;
    }
    return text;
}
