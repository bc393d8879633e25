#pragma once
// The command line of dorvi-convert, parsed and checked for consistency before
// any file is touched. It lives in the core because the web page takes its
// settings in the same words and must refuse what the command line refuses.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "job/conversion_settings.h"

// Wrong usage: exit status 2 and a hint to --help.
class UsageError : public Error {
public:
    using Error::Error;
};

// The layout options as given, by a preset or one by one, in order; they
// become settings.layout.pixels once every option is read, since the meaning
// of --codes depends on --bpp and the format wherever those stand.
struct LayoutChoice {
    std::optional<std::vector<int>> codes;  // as many as the levels, checked once every option is read
    bool codesOfPreset = false;             // the codes are a preset's, for its own count of levels
    std::optional<int> bpp;
    std::optional<int> rowAlign;
    std::optional<int> planes;
    std::optional<int> sizeBytes;
    std::optional<Scan> scan;
    std::optional<BitOrder> bitOrder;

    bool any() const { return codes || bpp || rowAlign || planes || sizeBytes || scan || bitOrder; }
};

struct Options {
    std::vector<std::string> inputs;
    std::optional<std::string> output;     // -o; "-" is standard output
    std::optional<std::string> outputDir;  // -d
    std::optional<std::string> bmp;        // -b
    std::optional<std::string> decode;     // --decode
    std::optional<std::string> name;       // --name, before safeArrayName
    ConversionSettings settings;  // -e, -t, --dither, --frame, --format, ...; --ctype checked by isSafeCType
    LayoutChoice layout;          // --codes, --bpp, ..., --preset; resolved into settings.layout.pixels
    std::optional<std::string> preset;  // --preset NAME, the last one given
    bool presetList = false;            // --preset list
    bool thresholdsGiven = false;       // -t; else the window's start
    std::string thresholdValues;        // -t as given, read once --levels is known
    std::string greyValues;             // --greys as given, the same
    bool greysGiven = false;            // --greys
    bool cTypeGiven = false;            // --ctype
    bool frameGiven = false;            // --frame, not a preset's
    bool canvasGiven = false;           // --canvas, not a preset's
    bool placeGiven = false;            // --place
    bool placementGiven = false;        // --fit, --offset, --background, --rotate or --flip
    bool formatGiven = false;           // --format, not a preset's
    bool lvglGiven = false;             // --lvgl
    int jobs = 0;                       // -j; 0 means one per processor
    bool list = false;
    bool print = false;
    bool help = false;
    bool version = false;
};

// Throws UsageError for unknown options, missing or bad values and option
// combinations that make no sense.
Options parseOptions(const std::vector<std::string>& args);

// "191,127,63"; throws UsageError.
Thresholds parseThresholds(const std::string& text);

// "0,1,2,3": integers 0..255 (four, or as many as --levels); throws
// UsageError. Their count and range by --bpp are checked once every option
// is read.
std::vector<int> parseCodes(const std::string& text);

// The thresholds of `count` levels other than four, brightest first:
// count - 1 integers 0..255; throws UsageError.
std::array<int, kMaxLevels - 1> parseLevelThresholds(const std::string& text, int count);

// The text of --help, made from the option table.
const std::string& helpText();

// "191,127,63", as -t takes them.
std::string thresholdsText(const Thresholds& thresholds);
// The thresholds of any count of levels so: the four's as above.
std::string thresholdsText(const Levels& levels);

// What the command line takes, as JSON for the page, from the same tables:
// {"options": [{"long", "short", "value", "help", "choices", "default"}, ...],
//  "presets": [{"name", "panel", "source", "call", "frame", "levels", "format"}, ...],
//  "formats": [{"name", "extension", "file", "sizeBytes", "namesArray"}, ...],
//  "pictures": [".bmp", ..., ".ico"]} (the file names read as pictures)
// with `extraMembers` (JSON members of the caller's) added at the end.
std::string describeJson(std::string_view extraMembers = {});
