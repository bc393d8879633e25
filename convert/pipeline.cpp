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

Picture loadFittedPicture(const std::string& path, std::optional<int> entry, FitSize frame)
{
    Picture fitted;
    if (isIconPath(path)) {
        IconReader reader;
        readIconFile(reader, path);
        const int index = entry.value_or(reader.count() - 1);
        if (index >= reader.count()) {
            throw Error("icon file has no entry " + std::to_string(index) + ", only 0 to " +
                        std::to_string(reader.count() - 1));
        }
        reader.fitEntry(index, fitted, frame);
        return fitted;
    }
    const FileSource source(path);
    const std::unique_ptr<RowDecoder> decoder = openPictureDecoder(source, path);
    FitPicture(*decoder, fitted, frame);
    return fitted;
}

GreyPicture convertPictureFile(const std::string& path, std::optional<int> entry,
                               const Thresholds& thresholds)
{
    GreySettings settings;
    settings.thresholds = thresholds;
    return convertPictureFile(path, entry, settings, nullptr);
}

GreyPicture convertPictureFile(const std::string& path, std::optional<int> entry,
                               const GreySettings& settings, Thresholds* used)
{
    const Picture fitted = loadFittedPicture(path, entry, settings.frame);
    const Thresholds thresholds = settings.autoThresholds ? autoThresholds(fitted) : settings.thresholds;
    if (used) *used = thresholds;
    GreyPicture grey;
    ditherToGrey(fitted, grey, thresholds, settings.dither);
    if (settings.invert) invertLevels(grey);
    return grey;
}
