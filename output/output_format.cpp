#include "output/output_format.h"

#include "output/binary_writer.h"

namespace {

std::string includeFileBytes(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                             const IncludeLayout& layout)
{
    return includeText(grey, sourceName, arrayName, layout);
}

std::string binaryFileBytes(const GreyPicture& grey, std::string_view, std::string_view,
                            const IncludeLayout& layout)
{
    return binaryBytes(grey, layout.bitOrder);
}

constexpr OutputFormatInfo kOutputFormats[] = {
    {OutputFormat::CInclude, "c", ".inc", 0, true, &includeFileBytes},
    {OutputFormat::Binary, "bin", ".bin", 255, false, &binaryFileBytes},
};

}  // namespace

const OutputFormatInfo& outputFormatInfo(OutputFormat format)
{
    for (const OutputFormatInfo& info : kOutputFormats) {
        if (info.format == format) return info;
    }
    return kOutputFormats[0];
}

std::optional<OutputFormat> outputFormatByName(std::string_view name)
{
    for (const OutputFormatInfo& info : kOutputFormats) {
        if (info.name == name) return info.format;
    }
    return std::nullopt;
}
