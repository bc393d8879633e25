#pragma once
// The kinds of file that dorvi-convert writes, chosen in one place: each has
// its name as --format spells it, the extension of its default file name and
// the writer that makes its bytes. A new format is a writer file of its own
// and one row in output_format.cpp (and its value here).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/picture.h"
#include "output/include_writer.h"

enum class OutputFormat {
    CInclude,     // the window's C include file (include_writer.h)
    Binary,       // a width byte, a height byte, the packed pixels (binary_writer.h)
    Png,          // a grey PNG of 1, 2, 4 or 8 bits a sample (png_writer.h)
    Xbm,          // an X11 bitmap of two levels (xbm_writer.h)
    Micropython,  // the bytes and a framebuf.FrameBuffer for MicroPython (micropython_writer.h)
    Lvgl,         // LVGL's image descriptor with the levels' palette (lvgl_writer.h)
};

struct OutputFormatInfo {
    OutputFormat format;
    std::string_view name;       // as --format spells it
    std::string_view extension;  // of the default file name BaseName.ext
    const char* fileKind;        // what the messages call its file
    bool sizeBytes;              // holds the size in 1 or 2 bytes: sides over 255 need 2 (--size-bytes)
    bool namesArray;             // declares a C array, so --ctype and --name apply
    // The file's bytes; `sourceName` and `arrayName` serve formats that name them.
    std::string (*bytes)(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                         const IncludeLayout& layout);
};

const OutputFormatInfo& outputFormatInfo(OutputFormat format);

// Every format, in the order --help names them.
std::span<const OutputFormatInfo> outputFormats();

// The format that --format `name` means, if any.
std::optional<OutputFormat> outputFormatByName(std::string_view name);
