#include "cli/convert.h"

#include <exception>
#include <new>

#include "cli/read_file.h"
#include "common/errors.h"
#include "common/names.h"
#include "convert/pipeline.h"
#include "input/icon_reader.h"
#include "output/bmp_writer.h"
#include "output/include_format.h"
#include "output/include_reader.h"
#include "output/include_writer.h"

namespace {

// Runs `step` and turns any failure into an error line naming `path`.
template <typename Step>
bool attempt(ConvertResult& result, const std::string& path, Step&& step)
{
    try {
        step();
        return true;
    } catch (...) {
        result.err += errorLine(path, describeCurrentException());
    }
    result.ok = false;
    return false;
}

}  // namespace

std::string escapeControls(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out += ch;
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string errorLine(const std::string& path, const std::string& message)
{
    return "dorvi-convert: " + escapeControls(path) + ": " + escapeControls(withFullStop(message)) + "\n";
}

ConvertResult runConversion(const ConvertRequest& request)
{
    ConvertResult result;
    Picture grey;
    if (!attempt(result, request.input,
                 [&] { grey = convertPictureFile(request.input, request.entry, request.thresholds); }))
        return result;

    // Line 1 names the input exactly as given, as the window names SourceName.
    if (request.includePath == "-") {
        attempt(result, request.includePath,
                [&] { result.out += includeText(grey, request.input, request.arrayName); });
    } else {
        attempt(result, request.includePath,
                [&] { writeIncludeFile(request.includePath, grey, request.input); });
    }
    if (request.bmpPath) attempt(result, *request.bmpPath, [&] { saveBmpFile(*request.bmpPath, grey); });
    if (request.print) {
        if (request.printHeader) result.out += request.input + ":\n";
        result.out += drawingText(grey, "\n");
    }
    return result;
}

ConvertResult checkIncludeFile(const std::string& path, const std::optional<std::string>& bmp, bool print)
{
    ConvertResult result;
    IncludeFile file;
    if (!attempt(result, path, [&] { file = readIncludeText(readIncludeFileBytes(path)); })) return result;
    if (print) result.out += drawingText(file.grey, "\n");
    if (bmp) attempt(result, *bmp, [&] { saveBmpFile(*bmp, file.grey); });
    return result;
}

ConvertResult listIconEntries(const std::string& input, bool printHeader)
{
    ConvertResult result;
    attempt(result, input, [&] {
        if (!isIconPath(input)) throw Error("not an icon file: its name does not end in .ico");
        IconReader reader;
        readIconFile(reader, input);
        if (printHeader) result.out += input + ":\n";
        for (int i = 0; i < reader.count(); ++i) result.out += reader.itemText(i) + "\n";
    });
    return result;
}
