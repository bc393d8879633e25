#include "convert/pipeline.h"

#include "common/errors.h"
#include "common/names.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/fit.h"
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

Picture loadFittedPicture(const std::string& path, std::optional<int> entry)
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
        Picture entryPicture;
        reader.decodeEntry(index, entryPicture);
        FitPicture(entryPicture, fitted);
        return fitted;
    }
    const FileSource source(path);
    const std::unique_ptr<RowDecoder> decoder = openPictureDecoder(source, path);
    FitPicture(*decoder, fitted);
    return fitted;
}

Picture convertPictureFile(const std::string& path, std::optional<int> entry, const Thresholds& thresholds)
{
    Picture grey;
    quantizeToGrey(loadFittedPicture(path, entry), grey, thresholds);
    return grey;
}
