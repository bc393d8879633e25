#pragma once
// What the include file's writer and reader share: each grey pixel is the
// code of its level, which the data bytes pack by the pixel layout (the
// window's: 2-bit codes of kGreyLevels four to a byte), and the drawing shows
// as its level's character.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/grey_levels.h"
#include "output/pixel_layout.h"

// The level of `levels` drawn as `c`, or kMaxLevels when `c` is no drawing character of them.
std::uint8_t levelOfDrawing(char c, int levels = kLevelCount);

// The drawing characters of `levels` levels, white first: ".+oM" for four.
std::string drawingCharacters(int levels);

// The two lowercase hex digits of `byte`, after `out`.
void appendHexDigits(std::string& out, std::uint8_t byte);

// The character drawing of a grey picture of `levels` levels, each row followed by `lineEnd`.
std::string drawingText(const GreyPicture& grey, std::string_view lineEnd, int levels = kLevelCount);
