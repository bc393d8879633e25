#include "convert/pipeline.h"

#include "common/errors.h"
#include "common/names.h"
#include "convert/auto_thresholds.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/icon_reader.h"

void readIconFile(IconReader& reader, const std::string& path)
{
    switch (reader.readFile(path)) {
        case IconReader::ReadResult::TooLarge:
            throw Error("file too large for an icon file");
        case IconReader::ReadResult::NoEntries:
            throw Error("icon file has no entries");
        case IconReader::ReadResult::Read:
            break;
    }
}

int iconEntryIndex(const IconReader& reader, std::optional<int> entry)
{
    const int index = entry.value_or(reader.count() - 1);
    if (index >= reader.count()) {
        throw Error("icon file has no entry " + std::to_string(index) + ", only 0 to " +
                    std::to_string(reader.count() - 1));
    }
    return index;
}

Picture loadFittedPicture(const std::string& path, std::optional<int> entry, FitSize frame)
{
    return loadFittedPicture(path, entry, frameOnly(frame));
}

Picture loadFittedPicture(const std::string& path, std::optional<int> entry, const FitOptions& options)
{
    Picture fitted;
    if (isIconPath(path)) {
        IconReader reader;
        readIconFile(reader, path);
        reader.fitEntry(iconEntryIndex(reader, entry), fitted, options);
        return fitted;
    }
    const FileSource source(path);
    const std::unique_ptr<RowDecoder> decoder = openPictureDecoder(source, path);
    FitPicture(*decoder, fitted, options);
    return fitted;
}

GreyResult convertPictureFile(const std::string& path, const PictureSettings& settings)
{
    return convertFitted(loadFittedPicture(path, settings.entry, settings.fitOptions()), settings);
}

GreyResult convertFitted(const Picture& fitted, const PictureSettings& settings)
{
    GreyResult result;
    result.thresholds =
        settings.autoThresholds ? autoThresholds(fitted, toneTable(settings.tone)) : settings.thresholds;
    ditherToGrey(fitted, result.grey, result.thresholds, settings.dither, settings.tone);
    if (settings.canvas) {
        const FitSize size{result.grey.width(), result.grey.height()};
        const Offset at = settings.offset.value_or(anchoredOffset(size, *settings.canvas, settings.place));
        result.grey = placedOnCanvas(result.grey, *settings.canvas, at, settings.background);
        result.placed = at;
    }
    if (settings.invert) invertLevels(result.grey);
    return result;
}
