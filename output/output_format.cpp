/*
 * A fixed table ties each output format to its name, default extension, size limit and byte
 * writer. Two linear lookups search it, by enum value or by option name, and a caller reaches the
 * writer through the function pointer of the row it gets.
 */
#include "output/output_format.h"

#include "output/binary_writer.h"

namespace {

// The binary form names nothing and takes only the bit order.
std::string binaryFileBytes(const GreyPicture& grey, std::string_view, std::string_view,
                            const IncludeLayout& layout)
{
    return binaryBytes(grey, layout.bitOrder);
}

constexpr OutputFormatInfo kOutputFormats[] = {
    {OutputFormat::CInclude, "c", ".inc", 0, true, &includeText},
    {OutputFormat::Binary, "bin", ".bin", 255, false, &binaryFileBytes},
};

}  // namespace

const OutputFormatInfo& outputFormatInfo(OutputFormat format)
{
    for (const OutputFormatInfo& info : kOutputFormats) {
        if (info.format == format) return info;
    }
    // Reached for a value without a row; a reference has to name some row.
    return kOutputFormats[0];
}

std::optional<OutputFormat> outputFormatByName(std::string_view name)
{
    for (const OutputFormatInfo& info : kOutputFormats) {
        if (info.name == name) return info.format;
    }
    return std::nullopt;
}
