#include "cli/convert.h"

#include <exception>
#include <new>

#include "cli/read_file.h"
#include "common/errors.h"
#include "common/file_io.h"
#include "common/names.h"
#include "convert/pipeline.h"
#include "input/icon_reader.h"
#include "job/run.h"
#include "output/bmp_writer.h"
#include "output/include_format.h"
#include "output/include_reader.h"
#include "output/include_writer.h"
#include "output/micropython_writer.h"
#include "output/output_format.h"
#include "output/xbm_writer.h"

namespace {

// Saves `grey`, the `what` (a fitted picture or an include file's), as a BMP
// file at `path`, or for "-" puts its bytes on standard output. A picture
// with a side of 0 has no pixels to show, and a file of no bytes would pass
// for one. The levels are shown in `greys`, the panel's.
void saveGreyBmp(ConvertResult& result, const std::string& path, const GreyPicture& grey, const char* what,
                 std::span<const std::uint8_t> greys)
{
    checkBmpPicture(grey, what);
    if (path != "-") {
        saveBmpFile(path, grey, greys);
        return;
    }
    const std::vector<unsigned char> bytes = bmpBytes(grey, greys);
    result.out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The include file at `path` read as readIncludeText reads it. A file that
// names no layout and does not read, but would in the other bit order, was
// most likely written with that one, and the message says so.
IncludeFile readIncludeFileAt(const std::string& path, const std::optional<PixelLayout>& expected)
{
    const std::string text = readIncludeFileBytes(path);
    // The files of the drawing libraries' formats, told by their first line.
    if (text.starts_with("#define ")) {
        IncludeFile file;
        file.grey = readXbmText(text);
        file.layout = kXbmLayout;
        return file;
    }
    if (text.starts_with("# Picture from ")) return readMicropythonText(text);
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

ConvertResult runConversion(const ConvertRequest& request)
{
    JobResult job = runJob(request);
    ConvertResult& result = job.report;
    if (!job.grey) return result;
    // The two outputs fail with different messages because they mirror the
    // window's two save paths: the include file is written through the file
    // layer (EInOutError, "Disk full"), the BMP file by the picture's stream
    // save (EFCreateError, EWriteError).
    if (job.output && request.outputPath == "-") {
        result.out += *job.output;
    } else if (job.output) {
        attempt(result, request.outputPath, [&] { writeFileBytes(request.outputPath, *job.output); });
    }
    if (request.bmpPath) {
        attempt(result, *request.bmpPath, [&] {
            saveGreyBmp(result, *request.bmpPath, *job.grey, "fitted picture", request.settings.levelGreys());
        });
    }
    if (request.print) {
        if (request.printHeader) result.out += escapeControls(request.input) + ":\n";
        result.out += drawingText(*job.grey, "\n", request.settings.levels);
    }
    return result;
}

ConvertResult checkIncludeFile(const std::string& path, const std::optional<std::string>& bmp, bool print,
                               const std::optional<PixelLayout>& expected,
                               std::span<const std::uint8_t> greys)
{
    ConvertResult result;
    IncludeFile file;
    if (!attempt(result, path, [&] { file = readIncludeFileAt(path, expected); })) return result;
    if (file.pixelsFromDrawing > 0) {
        result.err +=
            errorLine(path, "the last data byte is missing; its " + std::to_string(file.pixelsFromDrawing) +
                                " pixels are taken from the drawing");
    }
    if (print) result.out += drawingText(file.grey, "\n", file.layout.levels);
    if (bmp)
        attempt(result, *bmp, [&] {
            // Two or sixteen levels show their even greys; --greys names four.
            const std::array<std::uint8_t, kMaxLevels> even = evenGreys(file.layout.levels);
            saveGreyBmp(result, *bmp, file.grey, "picture of the include file",
                        file.layout.levels == kLevelCount ? greys : std::span<const std::uint8_t>(even));
        });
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
