/*
 * Maps an output format to its writer through one constant table. Small adapters bring writers
 * with shorter parameter lists to the signature the table's function pointer needs, while
 * includeText and lvglText fit it as they are. The functions below only search the table or hand
 * it out, so a caller finds a row by value or name and then calls its bytes.
 */
#include "output/output_format.h"

#include <stdexcept>

#include "output/binary_writer.h"
#include "output/lvgl_writer.h"
#include "output/micropython_writer.h"
#include "output/png_writer.h"
#include "output/xbm_writer.h"

namespace {

// The binary form and the PNG name nothing and take only the pixel layout.
std::string binaryFileBytes(const GreyPicture& grey, std::string_view, std::string_view,
                            const IncludeLayout& layout)
{
    return binaryBytes(grey, layout.pixels);
}

std::string pngFileBytes(const GreyPicture& grey, std::string_view, std::string_view,
                         const IncludeLayout& layout)
{
    return pngBytes(grey, layout.pixels);
}

// The source name is dropped here, because xbmText takes none.
std::string xbmFileText(const GreyPicture& grey, std::string_view, std::string_view arrayName,
                        const IncludeLayout& layout)
{
    return xbmText(grey, arrayName, layout.pixels);
}

std::string micropythonFileText(const GreyPicture& grey, std::string_view sourceName,
                                std::string_view arrayName, const IncludeLayout& layout)
{
    return micropythonText(grey, sourceName, arrayName, layout.pixels);
}

// The values stand in the order of OutputFormatInfo's fields. The table lives as long as the
// program, so references and spans to it stay valid.
constexpr OutputFormatInfo kOutputFormats[] = {
    {OutputFormat::CInclude, "c", ".inc", "include file", true, true, &includeText},
    {OutputFormat::Binary, "bin", ".bin", "binary file", true, false, &binaryFileBytes},
    {OutputFormat::Png, "png", ".png", "PNG file", false, false, &pngFileBytes},
    {OutputFormat::Xbm, "xbm", ".xbm", "XBM file", false, true, &xbmFileText},
    {OutputFormat::Micropython, "micropython", ".py", "MicroPython file", false, true, &micropythonFileText},
    {OutputFormat::Lvgl, "lvgl", ".c", "LVGL image file", false, true, &lvglText},
};

}  // namespace

const OutputFormatInfo& outputFormatInfo(OutputFormat format)
{
    for (const OutputFormatInfo& info : kOutputFormats) {
        if (info.format == format) return info;
    }
    // Only a value without its row reaches here: a format added to the enum alone.
    throw std::logic_error("output format " + std::to_string(static_cast<int>(format)) + " has no row");
}

std::span<const OutputFormatInfo> outputFormats()
{
    return kOutputFormats;
}

// The match is exact and heeds case: "png" is found, while "PNG" gives nullopt, which the caller
// must handle.
std::optional<OutputFormat> outputFormatByName(std::string_view name)
{
    for (const OutputFormatInfo& info : kOutputFormats) {
        if (info.name == name) return info.format;
    }
    return std::nullopt;
}
