#include "cli/convert.h"

#include <exception>
#include <new>

#include "common/errors.h"
#include "common/names.h"
#include "input/decode.h"
#include "input/fit.h"
#include "input/icon_reader.h"
#include "output/bmp_writer.h"
#include "output/include_reader.h"
#include "output/include_writer.h"

namespace {

// Reads the icon file as the window does and answers its beeps with the messages.
void readIcon(IconReader& reader, const std::string& input)
{
    switch (reader.readFile(input)) {
        case IconReader::ReadResult::TooLarge:
            throw Error("file too large for an icon file");
        case IconReader::ReadResult::NoEntries:
            throw Error("icon file has no entries");
        case IconReader::ReadResult::Read:
            break;
    }
}

// Runs `step` and turns any failure into an error line naming `path`.
template <typename Step>
bool attempt(ConvertResult& result, const std::string& path, Step&& step)
{
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        result.err += errorLine(path, "Out of memory");
    } catch (const std::exception& e) {
        result.err += errorLine(path, e.what());
    }
    result.ok = false;
    return false;
}

}  // namespace

std::string errorLine(const std::string& path, const std::string& message)
{
    return "dorvi-convert: " + path + ": " + withFullStop(message) + "\n";
}

Picture convertToGrey(const std::string& input, std::optional<int> entry, const BarPositions& bars)
{
    Picture FitBitmap;
    if (isIconPath(input)) {
        Picture SrcBitmap;
        IconReader reader;
        readIcon(reader, input);
        const int index = entry.value_or(reader.count() - 1);
        if (index >= reader.count()) {
            throw Error("icon file has no entry " + std::to_string(index) + ", only 0 to " +
                        std::to_string(reader.count() - 1));
        }
        reader.decodeEntry(index, SrcBitmap);
        FitPicture(SrcBitmap, FitBitmap);
    } else {
        // The window's DecodePictureFile and FitPicture in one step, without a
        // second full-size copy of the picture.
        FitBitmap = decodeFittedPictureFile(input);
    }
    Picture GreyBitmap;
    greyConvert(FitBitmap, GreyBitmap, bars);
    return GreyBitmap;
}

ConvertResult runConversion(const ConvertRequest& request)
{
    ConvertResult result;
    Picture grey;
    if (!attempt(result, request.input,
                 [&] { grey = convertToGrey(request.input, request.entry, request.bars); }))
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
        result.out += drawingLines(grey);
    }
    return result;
}

ConvertResult listIconEntries(const std::string& input, bool printHeader)
{
    ConvertResult result;
    attempt(result, input, [&] {
        if (!isIconPath(input)) throw Error("not an icon file: its name does not end in .ico");
        IconReader reader;
        readIcon(reader, input);
        if (printHeader) result.out += input + ":\n";
        for (int i = 0; i < reader.count(); ++i) result.out += reader.itemText(i) + "\n";
    });
    return result;
}
