#include "cli/convert.h"

#include <exception>
#include <new>

#include "cli/read_file.h"
#include "common/errors.h"
#include "common/file_io.h"
#include "common/names.h"
#include "convert/pipeline.h"
#include "input/icon_reader.h"
#include "output/bmp_writer.h"
#include "output/include_format.h"
#include "output/include_reader.h"
#include "output/include_writer.h"
#include "output/output_format.h"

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

// Saves `grey`, the `what` (a fitted picture or an include file's), as a BMP
// file at `path`, or for "-" puts its bytes on standard output. A picture
// with a side of 0 has no pixels to show, and a file of no bytes would pass
// for one.
void saveGreyBmp(ConvertResult& result, const std::string& path, const GreyPicture& grey, const char* what)
{
    if (grey.width() == 0 || grey.height() == 0) {
        throw Error(std::string("the ") + what + " is empty (" + std::to_string(grey.width()) + " x " +
                    std::to_string(grey.height()) + "); no BMP written");
    }
    if (path != "-") {
        saveBmpFile(path, grey);
        return;
    }
    const std::vector<unsigned char> bytes = bmpBytes(grey);
    result.out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

const char* bitOrderName(BitOrder order)
{
    return order == BitOrder::Lsb ? "lsb" : "msb";
}

// The include file at `path` read as readIncludeText reads it. A file that
// names no layout and does not read, but would in the other bit order, was
// most likely written with that one, and the message says so.
IncludeFile readIncludeFileAt(const std::string& path, const std::optional<PixelLayout>& expected)
{
    const std::string text = readIncludeFileBytes(path);
    try {
        return readIncludeText(text, expected);
    } catch (const EIncludeFormatError& e) {
        PixelLayout other = expected.value_or(kWindowLayout);
        other.bitOrder = other.bitOrder == BitOrder::Lsb ? BitOrder::Msb : BitOrder::Lsb;
        try {
            // Expected, so that a file naming its layout never reads here.
            readIncludeText(text, std::optional<PixelLayout>(other));
        } catch (const EIncludeFormatError&) {
            throw e;
        }
        throw Error(std::string(e.what()) + " (written with --bit-order " + bitOrderName(other.bitOrder) +
                    "?).");
    }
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
    if (request.settings.entry && !isIconPath(request.input)) {
        result.err += errorLine(request.input, "not an icon file (its name does not end in .ico), so -e " +
                                                   std::to_string(*request.settings.entry) + " is ignored");
    }
    GreyResult converted;
    if (!attempt(result, request.input,
                 [&] { converted = convertPictureFile(request.input, request.settings); }))
        return result;
    const GreyPicture& grey = converted.grey;
    if (request.settings.autoThresholds) {
        // In the form of the option, so that the user can pin them.
        const Thresholds& used = converted.thresholds;
        if (request.severalInputs) result.err += escapeControls(request.input) + ": ";
        result.err += "-t " + std::to_string(used.white) + "," + std::to_string(used.lightGrey) + "," +
                      std::to_string(used.darkGrey) + "\n";
    }

    // The two outputs fail with different messages because they mirror the
    // window's two save paths: the include file is written through the file
    // layer (EInOutError, "Disk full"), the BMP file by the picture's stream
    // save (EFCreateError, EWriteError).
    // Line 1 of the include file names the input exactly as given, as the
    // window names SourceName.
    std::string bytes;
    const bool made = attempt(result, request.outputPath, [&] {
        bytes = outputFormatInfo(request.settings.format)
                    .bytes(grey, request.input, request.arrayName, request.settings.layout);
    });
    if (made && request.outputPath == "-") {
        result.out += bytes;
    } else if (made) {
        attempt(result, request.outputPath, [&] { writeFileBytes(request.outputPath, bytes); });
    }
    if (request.bmpPath) {
        attempt(result, *request.bmpPath,
                [&] { saveGreyBmp(result, *request.bmpPath, grey, "fitted picture"); });
    }
    if (request.print) {
        if (request.printHeader) result.out += escapeControls(request.input) + ":\n";
        result.out += drawingText(grey, "\n");
    }
    return result;
}

ConvertResult checkIncludeFile(const std::string& path, const std::optional<std::string>& bmp, bool print,
                               const std::optional<PixelLayout>& expected)
{
    ConvertResult result;
    IncludeFile file;
    if (!attempt(result, path, [&] { file = readIncludeFileAt(path, expected); })) return result;
    if (file.pixelsFromDrawing > 0) {
        result.err +=
            errorLine(path, "the last data byte is missing; its " + std::to_string(file.pixelsFromDrawing) +
                                " pixels are taken from the drawing");
    }
    if (print) result.out += drawingText(file.grey, "\n");
    if (bmp)
        attempt(result, *bmp, [&] { saveGreyBmp(result, *bmp, file.grey, "picture of the include file"); });
    return result;
}

ConvertResult listIconEntries(const std::string& input, bool printHeader)
{
    ConvertResult result;
    attempt(result, input, [&] {
        if (!isIconPath(input)) throw Error("not an icon file: its name does not end in .ico");
        IconReader reader;
        readIconFile(reader, input);
        if (printHeader) result.out += escapeControls(input) + ":\n";
        for (int i = 0; i < reader.count(); ++i) result.out += reader.itemText(i) + "\n";
    });
    return result;
}
