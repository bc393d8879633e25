#pragma once
// A MicroPython file of the picture for its framebuf module: the packed
// pixels as a bytearray and the lines that make the FrameBuffer of the format
// that reads them as they are (MONO_VLSB, MONO_HLSB, MONO_HMSB, GS2_HMSB,
// GS4_HMSB or GS8), with its width, height and stride. fb.pixel(x, y) then
// gives each pixel's code.

#include <optional>
#include <string>
#include <string_view>

#include "common/grey_levels.h"
#include "output/include_reader.h"
#include "output/pixel_layout.h"

// framebuf's name for the format that reads `layout` for a picture `width`
// pixels wide, or why there is none, naming the options that would give one.
struct FramebufFormat {
    std::string_view name;  // "MONO_HLSB", ...; empty when there is none
    std::string problem;
};
FramebufFormat framebufFormat(const PixelLayout& layout, int width);

// The file's text. `arrayName` passes through safeArrayName and begins every
// name the file defines; `sourceName` stands in its first comment. Throws
// Error for a layout framebuf has no format for.
std::string micropythonText(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                            const PixelLayout& layout);

// The picture and layout of a file micropythonText wrote, for --decode:
// its layout line, its width and height, its bytes. Throws Error naming what
// is missing or does not fit.
IncludeFile readMicropythonText(std::string_view text);
