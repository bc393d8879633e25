/*
 * Takes a picture file to a finished picture of grey levels. Loading picks the icon reader or a
 * row decoder by the path and gives a fitted colour picture either way. convertFitted then settles
 * the thresholds and greys, dithers, places the result on a canvas if one is set, and inverts
 * last. Because it starts from a fitted picture, one load can serve several conversions with
 * different tones, thresholds or dithering. Unusable icon files and entries past the last end in
 * an Error.
 */
#include "convert/pipeline.h"

#include "common/errors.h"
#include "common/names.h"
#include "convert/auto_thresholds.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/icon_reader.h"

void readIconFile(IconReader& reader, const std::string& path)
{
    // Throwing on an icon file without entries matters to iconEntryIndex, whose default of count()
    // - 1 would otherwise be -1.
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
    // Without a chosen entry the last one is taken: index 4 of a file with five.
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
        // The reader has to be filled by readIconFile before this, as the index is checked against
        // its count.
        reader.fitEntry(iconEntryIndex(reader, entry), fitted, options);
        return fitted;
    }
    // Declared before the decoder opened on it, so it is destroyed after it.
    const FileSource source(path);
    const std::unique_ptr<RowDecoder> decoder = openPictureDecoder(source, path);
    FitPicture(*decoder, fitted, options);
    return fitted;
}

GreyResult convertPictureFile(const std::string& path, const PictureSettings& settings)
{
    return convertFitted(loadFittedPicture(path, settings.entry, settings.fitOptions()), settings);
}

namespace {

// A level of the four as the nearest grey among `count` levels: white and
// black stay the ends, the greys 170 and 85 are levels 5 and 10 of sixteen,
// and white and black of two.
std::uint8_t sameGreyLevel(std::uint8_t fourLevel, int count)
{
    // Adding 1 before dividing by 3 rounds to the nearest level. For sixteen, level 2 gives (2 *
    // 15 + 1) / 3 = 10; for two, level 1 gives 2 / 3 = 0 and level 2 gives 3 / 3 = 1.
    return static_cast<std::uint8_t>((fourLevel * (count - 1) + 1) / (kLevelCount - 1));
}

}  // namespace

GreyResult convertFitted(const Picture& fitted, const PictureSettings& settings)
{
    GreyResult result;
    if (settings.levels == kLevelCount) {
        // Automatic thresholds are given the tone's table because dithering compares toned
        // brightnesses with them.
        result.levels = fourLevels(
            settings.autoThresholds ? autoThresholds(fitted, toneTable(settings.tone)) : settings.thresholds,
            settings.tone.greys);
    } else {
        // Thresholds are settled from weakest to strongest claim, later ones overwriting: even
        // spacing, midpoints of the panel's greys, then automatic ones or, failing those, the
        // explicit ones.
        result.levels = evenLevels(settings.levels);
        result.levels.greys = settings.levelGreys();
        // The panel's own greys move the default thresholds to their midpoints, as four levels' do.
        if (settings.panelGreys)
            result.levels.thresholds = midpointThresholds(std::span<const std::uint8_t>(
                result.levels.greys.data(), static_cast<std::size_t>(settings.levels)));
        if (settings.autoThresholds)
            result.levels.thresholds = autoLevelThresholds(fitted, settings.levels, toneTable(settings.tone));
        else if (settings.levelThresholds)
            result.levels.thresholds = *settings.levelThresholds;
    }
    // Dithering comes before the canvas, so the margin stays one flat level and no error is
    // carried into it.
    ditherToLevels(fitted, result.grey, result.levels, settings.dither, settings.tone);
    if (settings.canvas) {
        const FitSize size{result.grey.width(), result.grey.height()};
        // An explicit offset wins over the anchor and may be negative, which cuts the picture at
        // the left or top.
        const Offset at = settings.offset.value_or(anchoredOffset(size, *settings.canvas, settings.place));
        result.grey = placedOnCanvas(result.grey, *settings.canvas, at,
                                     sameGreyLevel(settings.background, settings.levels));
        result.placed = at;
    }
    // Inverting after the placing turns the margin along with the picture; result.levels keeps its
    // order from before the inversion.
    if (settings.invert) invertLevels(result.grey, settings.levels);
    return result;
}
