/*
 * Turns a list of arguments into one checked Options value, and renders the same option table as
 * help text and as JSON. parseOptions walks the arguments through ArgCursor, and each option found
 * in kOptions runs its set function, which writes into Options in command-line order. Settings
 * that depend on other options, such as the thresholds, the greys and the layout, are first kept
 * as given and resolved after the last argument, because --levels or --format may come late.
 * checkCombinations then judges the finished whole. Wrong usage leaves as a UsageError, so a
 * caller gets either a complete Options or an exception.
 */
#include "job/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <span>
#include <string_view>

#include "common/names.h"
#include "common/number_list.h"
#include "input/decode.h"
#include "job/presets.h"
#include "output/include_writer.h"
#include "output/lvgl_writer.h"
#include "output/micropython_writer.h"
#include "output/xbm_writer.h"

namespace {

constexpr std::string_view kHelpHead =
    "Usage: dorvi-convert [OPTIONS] FILE...\n"
    "Converts pictures (BMP, JPEG, PNG, TIFF, ... and .ico icon files) into C include files\n"
    "with four grey levels, byte for byte as the Dorvi Bilderkonverter window writes them.\n"
    "\n";

constexpr std::string_view kHelpTail =
    "\n"
    "BaseName is the input's file name up to its first \".\"; the array name in the include file\n"
    "comes from the include file's name by the same rule, made a valid C identifier.\n"
    "\n"
    "Exit status: 0 when every input was converted, 1 when any failed (the others are still\n"
    "converted), 2 for wrong usage. Two inputs that would write the same output file are wrong\n"
    "usage: they are refused before anything is written.\n";

// Takes the text only if all of it is one decimal integer within the bounds. Failure is an empty
// optional, not an exception, so that each caller can word its own message with the option's name
// in it.
std::optional<int> parseInt(std::string_view text, int min, int max)
{
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale, skips no blanks and takes no plus sign, and reports a number
    // too large for int as an error. So " 5", "+5" and "99999999999" all fail, while "-5" is read
    // and left to the range test.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Comparing ptr with end makes the number fill the whole text: for "12x" reading stops at the
    // x and the value 12 is refused.
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

// "A,B,C,D", four integers 0..255.
std::optional<std::array<int, 4>> fourInts(std::string_view rest)
{
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The first three numbers must be followed by a comma; the fourth takes everything that is
        // left. With "1,2,3,4,5" the fourth piece is "4,5", which parseInt refuses, so surplus
        // values need no test of their own.
        const std::size_t comma = i + 1 < values.size() ? rest.find(',') : rest.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const std::optional<int> v = parseInt(rest.substr(0, comma), 0, 255);
        if (!v) return std::nullopt;
        values[i] = *v;
        // Behind the last number there is no comma to skip, and removing more characters than the
        // view holds is undefined.
        rest.remove_prefix(comma == rest.size() ? comma : comma + 1);
    }
    return values;
}

// This also bounds --offset on both sides of zero. The number is written out in the messages of
// parseSize and parseOffset and in the help of --frame, so a change here must be made there too.
constexpr int kMaxFrameSide = 4096;

// "WxH", each side 1..4096, for `option` (--frame, --canvas) that calls it `what`.
FitSize parseSize(const char* option, const char* what, const std::string& text)
{
    // The split is at the first lower-case x. "128x160x2" leaves "160x2" for the height, which
    // parseInt refuses, and a text with no x leaves both sides empty and ends in the same error.
    const std::size_t x = text.find('x');
    std::optional<int> width;
    std::optional<int> height;
    if (x != std::string::npos) {
        width = parseInt(std::string_view(text).substr(0, x), 1, kMaxFrameSide);
        height = parseInt(std::string_view(text).substr(x + 1), 1, kMaxFrameSide);
    }
    if (!width || !height)
        throw UsageError(std::string(option) + ": \"" + text + "\" is no " + what +
                         " WxH with sides 1..4096");
    return FitSize{*width, *height};
}

// The words of the placement options, each with what it means.
template <typename T>
struct Word {
    // A table of these is read both ways: valueOf goes from the word to the value when parsing,
    // and nameOf goes back when the defaults are described.
    T value;
    std::string_view name;
};
// The order of the entries is the order in which error messages and the JSON choices list them.
constexpr Word<FitMode> kFitModes[] = {{FitMode::Shrink, "shrink"},
                                       {FitMode::Contain, "contain"},
                                       {FitMode::Cover, "cover"},
                                       {FitMode::Stretch, "stretch"},
                                       {FitMode::None, "none"}};
constexpr Word<Anchor> kAnchors[] = {{Anchor::Center, "center"},
                                     {Anchor::TopLeft, "top-left"},
                                     {Anchor::Top, "top"},
                                     {Anchor::TopRight, "top-right"},
                                     {Anchor::Left, "left"},
                                     {Anchor::Right, "right"},
                                     {Anchor::BottomLeft, "bottom-left"},
                                     {Anchor::Bottom, "bottom"},
                                     {Anchor::BottomRight, "bottom-right"}};
constexpr Word<std::uint8_t> kBackgrounds[] = {
    {kWhiteLevel, "white"}, {kLightGreyLevel, "light"}, {kDarkGreyLevel, "dark"}, {kBlackLevel, "black"}};
// There is no 0 here, so "--rotate 0" is refused; an unrotated picture is what leaving the option
// out gives.
constexpr int kRotations[] = {90, 180, 270};

// The names a value may take, from the tables that define them: for the
// messages (joined) and the page's description.
std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ", ";
        text += word;
    }
    return text;
}

// Calls `name` on each entry of the range and keeps the results in table order. The choices
// functions below are thin wrappers of this, because OptionSpec holds a plain function pointer
// without arguments.
template <typename Range, typename Name>
std::vector<std::string> wordsOf(const Range& range, Name name)
{
    std::vector<std::string> words;
    // emplace_back, not push_back, since the conversion from string_view to std::string is
    // explicit; this way `name` may return either a view or a C string.
    for (const auto& entry : range) words.emplace_back(name(entry));
    return words;
}
std::vector<std::string> ditherChoices()
{
    return wordsOf(kDitherNames, [](const DitherName& d) { return d.name; });
}
std::vector<std::string> scanChoices()
{
    return wordsOf(kScans, [](Scan scan) { return scanName(scan); });
}
std::vector<std::string> formatChoices()
{
    return wordsOf(outputFormats(), [](const OutputFormatInfo& f) { return f.name; });
}
std::vector<std::string> bitOrderChoices()
{
    return {bitOrderName(BitOrder::Lsb), bitOrderName(BitOrder::Msb)};
}
std::vector<std::string> presetChoices()
{
    return wordsOf(presets(), [](const Preset& p) { return p.name; });
}

template <typename T, std::size_t N>
std::vector<std::string> namesOf(const Word<T> (&words)[N])
{
    std::vector<std::string> names;
    for (const Word<T>& w : words) names.emplace_back(w.name);
    return names;
}

// The comparison is exact, so "Center" is not "center". An unknown word throws with the full list
// of words, built from the same table and therefore in step with what is accepted.
template <typename T, std::size_t N>
T valueOf(const char* option, const Word<T> (&words)[N], const std::string& text)
{
    for (const Word<T>& w : words) {
        if (w.name == text) return w.value;
    }
    throw UsageError(std::string(option) + ": \"" + text + "\" is none of " + joined(namesOf(words)));
}

// The way back from valueOf. A value with no entry in the table gives an empty string, not an
// error, so a new enumerator needs its table entry to show up as a default in the JSON.
template <typename T, std::size_t N>
std::string nameOf(const Word<T> (&words)[N], T value)
{
    for (const Word<T>& w : words) {
        if (w.value == value) return std::string(w.name);
    }
    return {};
}

// "X,Y", each -4096..4096.
Offset parseOffset(const std::string& text)
{
    // The minus sign needs no handling here because parseInt reads it: "-5,10" gives x -5 and y
    // 10. A second comma stays in the Y part and makes it fail.
    const std::size_t comma = text.find(',');
    std::optional<int> x;
    std::optional<int> y;
    if (comma != std::string::npos) {
        x = parseInt(std::string_view(text).substr(0, comma), -kMaxFrameSide, kMaxFrameSide);
        y = parseInt(std::string_view(text).substr(comma + 1), -kMaxFrameSide, kMaxFrameSide);
    }
    if (!x || !y) throw UsageError("--offset: \"" + text + "\" is no offset X,Y of integers -4096..4096");
    return {*x, *y};
}

// "B,W" or "B,W,G": black and white points 0..255, B below W, and a gamma
// 0.1..10 with at most three decimals, read without the locale.
std::optional<double> parseGamma(std::string_view text)
{
    // The number is put together in whole thousandths and divided only at the end. "1.8" gives 1
    // unit and 800 thousandths, together 1800, and so 1.8.
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // A dot needs digits on both sides, so ".5" and "1." are refused, as is a fourth decimal,
    // which the thousandths could not hold.
    if (whole.empty() || fraction.size() > 3 || (dot != std::string_view::npos && fraction.empty()))
        return std::nullopt;
    const std::optional<int> units = parseInt(whole, 0, 10);
    int thousandths = 0;
    // Runs three times whatever the number of digits given, filling up with zeros on the right so
    // that each digit keeps its place: "05" is read as 0, 5, 0 and gives 50 thousandths, "5" gives
    // 500.
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (c < '0' || c > '9') return std::nullopt;
        thousandths = thousandths * 10 + (c - '0');
    }
    if (!units) return std::nullopt;
    const int total = *units * 1000 + thousandths;
    // Testing the integer keeps the limits exact: "10" is 10000 and passes, "10.001" is 10001 and
    // fails, although its whole part is within 0..10.
    if (total < 100 || total > 10000) return std::nullopt;
    return total / 1000.0;
}

LevelRange parseLevel(const std::string& text)
{
    const std::string_view all(text);
    const std::size_t first = all.find(',');
    const std::size_t second = first == std::string_view::npos ? first : all.find(',', first + 1);
    std::optional<int> black;
    std::optional<int> white;
    // Starting at 1.0 lets "B,W" without a gamma pass the test below. Only a third part that is
    // present and unreadable empties it.
    std::optional<double> gamma = 1.0;
    if (first != std::string_view::npos) {
        black = parseInt(all.substr(0, first), 0, 255);
        // The count for substr is the distance between the commas: in "10,240,1.5" they stand at 2
        // and 6, so 6 - 2 - 1 = 3 characters, "240". Without a second comma the count is npos and
        // takes the rest.
        white = parseInt(
            all.substr(first + 1, second == std::string_view::npos ? second : second - first - 1), 0, 255);
        if (second != std::string_view::npos) gamma = parseGamma(all.substr(second + 1));
    }
    // Equal points are refused as well as reversed ones: a range from black to white needs some
    // width for the linear part between them.
    if (!black || !white || !gamma || *black >= *white)
        throw UsageError("--level: \"" + text +
                         "\" is no BLACK,WHITE[,GAMMA]: integers 0..255, BLACK below WHITE, a gamma "
                         "0.1..10");
    return LevelRange{*black, *white, *gamma};
}

// Spells a range the way parseLevel reads it, and leaves out a gamma of 1, which is what
// parseLevel assumes when none is given.
std::string levelText(const LevelRange& range)
{
    std::string text = std::to_string(range.black) + "," + std::to_string(range.white);
    if (range.gamma != 1.0) {
        // Rounds instead of truncating, because the product of a double with 1000 may lie just
        // below the whole number that was meant.
        const long thousandths = std::lround(range.gamma * 1000);
        std::string fraction = std::to_string(thousandths % 1000);
        fraction.insert(0, 3 - fraction.size(), '0');
        while (fraction.back() == '0') fraction.pop_back();
        // Appended in steps: a C string before a temporary is GCC 12's false -Wrestrict.
        text += ',';
        text += std::to_string(thousandths / 1000);
        if (!fraction.empty()) {
            text += '.';
            text += fraction;
        }
    }
    return text;
}

// "W,L,D,B": four greys 0..255, each darker than the one before.
GreyValues parseGreys(const std::string& text)
{
    const std::optional<std::array<int, 4>> four = fourInts(text);
    // `four` is tested first, so the elements are read only when parsing succeeded. The
    // comparisons are strict, so two equal greys count as wrong usage too.
    const bool falling =
        four && (*four)[0] > (*four)[1] && (*four)[1] > (*four)[2] && (*four)[2] > (*four)[3];
    if (!falling)
        throw UsageError("--greys: \"" + text +
                         "\" is no list W,L,D,B of four greys 0..255, each darker than the one before");
    // Here `four` surely holds a value, since an empty one made `falling` false and threw. The
    // casts lose nothing because fourInts lets only 0..255 through.
    const std::array<int, 4>& v = *four;
    return {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]),
            static_cast<std::uint8_t>(v[3])};
}

// Integers 0..255 separated by commas, at most `most` of them; none where the text is anything else.
std::optional<std::vector<int>> intList(std::string_view text, std::size_t most)
{
    // A list that is returned has between one and `most` entries, in the order written. Whether
    // that count is the right one is left to the callers, which know the number of levels.
    std::vector<int> values;
    for (;;) {
        const std::size_t comma = text.find(',');
        // For the last piece comma is npos and substr takes all that is left. An empty piece fails
        // in parseInt, which is what refuses "", "1," and "1,,2".
        const std::optional<int> v = parseInt(std::string(text.substr(0, comma)), 0, 255);
        // The size is tested before the push, so exactly `most` values are accepted and one more
        // turns the whole list down instead of being cut off.
        if (!v || values.size() == most) return std::nullopt;
        values.push_back(*v);
        if (comma == std::string_view::npos) return values;
        text.remove_prefix(comma + 1);
    }
}

// The greys of `count` levels other than four, strictly falling.
std::array<std::uint8_t, kMaxLevels> parseLevelGreys(const std::string& text, int count)
{
    const std::optional<std::vector<int>> values = intList(text, kMaxLevels);
    // adjacent_find with less_equal looks for a neighbouring pair whose left value is not greater
    // than its right one; finding none means strictly falling. In "255,128,128" the pair 128,128
    // is found and the list is refused.
    const bool falling =
        values && static_cast<int>(values->size()) == count &&
        std::adjacent_find(values->begin(), values->end(), std::less_equal<>()) == values->end();
    if (!falling)
        throw UsageError("--greys: \"" + text + "\" is no list of " + std::to_string(count) +
                         " greys 0..255 for --levels " + std::to_string(count) +
                         ", white first, each darker than the one before");
    // Entries beyond `count` stay 0. The copy cannot overrun the array because intList stops at
    // kMaxLevels values.
    std::array<std::uint8_t, kMaxLevels> greys{};
    std::copy(values->begin(), values->end(), greys.begin());
    return greys;
}

// An empty path would reach the file layer as a name that opens nothing, or,
// for -d, put the outputs into the current folder unasked.
const std::string& nonEmptyPath(const char* shown, const std::string& value, const char* what)
{
    // Returns the caller's own string by reference, so the result lives only as long as `value`;
    // the set functions copy it into Options at once.
    if (value.empty()) throw UsageError(std::string(shown) + ": \"\" is no " + what);
    return value;
}

// `text` as an integer from `min` to `max`, else wrong usage.
int intValue(const char* shown, const std::string& text, int min, int max, const char* what)
{
    const std::optional<int> n = parseInt(text, min, max);
    // `what` ends the sentence of the message, so it is worded to follow "is no", as in "number of
    // jobs from 1 to 1024".
    if (!n) throw UsageError(std::string(shown) + ": \"" + text + "\" is no " + what);
    return *n;
}

// The values of the options that take one of a few numbers.
constexpr int kBppValues[] = {1, 2, 4, 8};
constexpr int kPlanesValues[] = {1, 2};
constexpr int kRowAlignValues[] = {1, 8, 16, 32};
constexpr int kSizeBytesValues[] = {0, 1, 2};
// Error messages and the JSON choices show the values of these tables in this order, here "9 or
// 8".
constexpr int kLvglVersions[] = {9, 8};

// "1, 8, 16 or 32".
std::string alternatives(std::span<const int> values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The separator is written in front of every value but the first, and the last one gets "
        // or ": for 1, 8, 16, 32 the comma comes before 8 and 16 and the word before 32.
        if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
        text += std::to_string(values[i]);
    }
    return text;
}

// `text` as one of `allowed`, else wrong usage.
int oneOf(const char* shown, const std::string& text, std::span<const int> allowed)
{
    // The wide range only turns text into a number; the search in `allowed` decides. The lower
    // bound 0 matters because --size-bytes takes 0 as a value.
    const std::optional<int> n = parseInt(text, 0, 65535);
    if (!n || std::find(allowed.begin(), allowed.end(), *n) == allowed.end())
        throw UsageError(std::string(shown) + ": \"" + text + "\" is none of " + alternatives(allowed));
    return *n;
}

std::vector<std::string> numbersOf(std::span<const int> values)
{
    std::vector<std::string> words;
    for (const int v : values) words.push_back(std::to_string(v));
    return words;
}

// A preset sets what its options would, where it stands.
void applyPreset(Options& o, const Preset& preset)
{
    // Writes over whatever earlier options set in these fields, and later options write over it in
    // turn. The frameGiven, canvasGiven and formatGiven flags stay untouched, because a preset is
    // allowed where the single options are not: checkDecodeCombinations refuses --frame but takes
    // --preset. For the same reason a --canvas after the preset still replaces the preset's frame
    // too.
    const PixelLayout& l = preset.layout;
    o.preset = std::string(preset.name);
    o.settings.frame = preset.frame;
    // Only the address is kept, so the preset must outlive the Options and all copies of it.
    o.settings.preset = &preset;
    // The panel's whole buffer: the picture placed on a canvas of the frame.
    o.settings.canvas = preset.frame;
    o.settings.format = preset.format;
    // The code array has room for more levels than the preset uses, so just the first l.levels
    // entries are taken; the length of this vector is what resolveCodes compares with --levels.
    o.layout.codes = std::vector<int>(l.codes.begin(), l.codes.begin() + l.levels);
    // Marks the codes as replaceable: if a later --levels asks for another count, resolveCodes
    // picks matching ones instead of reporting an error, as it does for codes the user gave.
    o.layout.codesOfPreset = true;
    o.settings.levels = l.levels;
    o.layout.bpp = l.bpp;
    o.layout.bitOrder = l.bitOrder;
    o.layout.rowAlign = l.rowAlign;
    o.layout.planes = l.planes;
    o.layout.scan = l.scan;
    o.layout.sizeBytes = l.sizeBytes;
}

// The same spelling that parseSize reads, so a size shown in a message or in the JSON can be given
// back to --frame or --canvas.
std::string frameText(FitSize frame)
{
    return std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

// Returns a view into the name table, or an empty view for a method that has no entry there.
std::string_view ditherNameOf(Dither method)
{
    for (const DitherName& entry : kDitherNames) {
        if (entry.method == method) return entry.name;
    }
    return {};
}

// One option, named once: its spellings, the name of its value in --help
// (none for a flag), what it sets, its help lines, and for the page's
// description the values it takes and its value in a parsed command line.
struct OptionSpec {
    // findShort skips entries with '\0', and helpLines fills their place with blanks.
    char shortName;  // '\0' for none
    std::string_view longName;
    // This decides how the option is parsed: with an empty name it is a flag and "--flag=x" is
    // refused, otherwise a value is required. The wording itself is only shown.
    std::string_view valueName;
    // A plain function pointer, which lets the table be constexpr; the lambdas in it therefore
    // capture nothing. Flags are called with an empty string. A function reports a bad value by
    // throwing UsageError.
    void (*set)(Options& o, const std::string& value);
    std::string_view help;                             // lines after the name column, "\n" between them
    // A function and not a list, since the words come from tables that are read when the
    // description is built. With nullptr the JSON entry has no "choices" member.
    std::vector<std::string> (*choices)() = nullptr;   // the only values it takes, if few
    // Some of these read settings.layout.pixels, which parseOptions fills at its end, so the
    // Options passed in must be a finished one. With nullptr the JSON entry has no "default"
    // member.
    std::string (*current)(const Options&) = nullptr;  // its value as the option spells it
};

// In the order of --help.
constexpr OptionSpec kOptions[] = {
    {'o', "output", "FILE",
     [](Options& o, const std::string& v) { o.output = nonEmptyPath("-o", v, "file name"); },
     "the include file (one input only; \"-\" is standard output).\n"
     "Default: BaseName.inc in the current folder"},
    {'d', "output-dir", "DIR",
     [](Options& o, const std::string& v) { o.outputDir = nonEmptyPath("-d", v, "folder name"); },
     "with several inputs: each include file goes to DIR/BaseName.inc"},
    {'t', "thresholds", "A,B,C",
     [](Options& o, const std::string& v) {
         // Only stored here, as the number of thresholds depends on --levels. One result is that a
         // bad list is reported after the loop: "-t x --bpp 3" complains about --bpp first. Of
         // several -t only the last is ever read.
         o.thresholdValues = v;
         o.thresholdsGiven = true;
     },
     "brightness thresholds, integers 0..255, default 191,127,63:\n"
     "brighter than A is white, else brighter than B light grey,\n"
     "else brighter than C dark grey, else black; with --levels 2\n"
     "one (default 127), with --levels 16 fifteen (default 239,223,...,15)",
     nullptr, [](const Options& o) { return thresholdsText(o.settings.thresholds); }},
    {'b', "bmp", "FILE", [](Options& o, const std::string& v) { o.bmp = nonEmptyPath("-b", v, "file name"); },
     "also save the grey picture as a BMP file (one input only;\n"
     "\"-\" is standard output)"},
    {'e', "entry", "N",
     [](Options& o, const std::string& v) {
         o.settings.entry = intValue("-e", v, 0, 65535, "entry number 0, 1, 2, ...");
     },
     "icon files: convert entry N, counted from 0\n"
     "(default: the last, as the window does)"},
    {'l', "list", "", [](Options& o, const std::string&) { o.list = true; },
     "icon files: print one line per entry, the window's item text, and exit"},
    {'p', "print", "", [](Options& o, const std::string&) { o.print = true; },
     "print the character drawing of the result to standard output"},
    {'\0', "decode", "FILE.inc",
     [](Options& o, const std::string& v) { o.decode = nonEmptyPath("--decode", v, "file name"); },
     "read an include file back: check that its data bytes, its size line\n"
     "and its drawing agree, print the drawing with -p, write the picture\n"
     "with -b"},
    {'j', "jobs", "N",
     [](Options& o, const std::string& v) {
         o.jobs = intValue("-j", v, 1, 1024, "number of jobs from 1 to 1024");
     },
     "convert several inputs at once (default: the number of processors)"},
    {'\0', "dither", "METHOD",
     [](Options& o, const std::string& v) {
         const std::optional<Dither> method = ditherByName(v);
         if (!method) throw UsageError("--dither: \"" + v + "\" is no method of " + joined(ditherChoices()));
         o.settings.dither = *method;
     },
     "none (default), floyd-steinberg, atkinson, bayer4 or bayer8:\n"
     "error diffusion or ordered dithering onto the four levels",
     ditherChoices, [](const Options& o) { return std::string(ditherNameOf(o.settings.dither)); }},
    {'\0', "invert", "", [](Options& o, const std::string&) { o.settings.invert = true; },
     "mirror the levels (white becomes black), for displays whose 0 is black"},
    {'\0', "auto-thresholds", "", [](Options& o, const std::string&) { o.settings.autoThresholds = true; },
     "choose the thresholds from the picture's brightness and print them\n"
     "on standard error as -t A,B,C"},
    {'\0', "level", "B,W[,G]",
     [](Options& o, const std::string& v) { o.settings.tone.level = parseLevel(v); },
     "black and white points: brightness at or below B becomes black, at or\n"
     "above W white, linear between, then the gamma G (default 1; above 1\n"
     "lightens the middle), before the thresholds and dithering",
     nullptr, [](const Options& o) { return levelText(o.settings.tone.level.value_or(LevelRange{})); }},
    {'\0', "contrast", "PERCENT",
     [](Options& o, const std::string& v) {
         o.settings.tone.contrast = intValue("--contrast", v, -100, 100, "contrast from -100 to 100");
     },
     "-100..100 around the middle grey, after --level: 50 doubles the\n"
     "distance from the middle, -50 halves it (default 0)",
     nullptr, [](const Options& o) { return std::to_string(o.settings.tone.contrast); }},
    {'\0', "greys", "W,L,D,B",
     [](Options& o, const std::string& v) {
         // Kept as text for the same reason as the thresholds: parseOptions reads four greys or
         // another count once the number of levels is final.
         o.greyValues = v;
         o.greysGiven = true;
     },
     "the greys the panel really shows for its four levels, white first\n"
     "(default 255,170,85,0): the default thresholds become their\n"
     "midpoints, dithering aims at them, the BMP shows them; two or\n"
     "sixteen levels take as many greys",
     nullptr, [](const Options& o) { return commaList(o.settings.tone.greys); }},
    {'\0', "linear", "", [](Options& o, const std::string&) { o.settings.tone.linear = true; },
     "dither in linear light, so that a dithered grey keeps its brightness"},
    {'\0', "snap", "N",
     [](Options& o, const std::string& v) {
         // 0 is accepted and equals the default, so "--snap 0" is allowed even without --dither.
         o.settings.tone.snap = intValue("--snap", v, 0, 64, "distance from 0 to 64");
     },
     "with --dither: a brightness within N of a grey takes its level\n"
     "undithered, so text and flat fills stay clean (default 0)",
     nullptr, [](const Options& o) { return std::to_string(o.settings.tone.snap); }},
    {'\0', "frame", "WxH",
     [](Options& o, const std::string& v) {
         o.settings.frame = parseSize("--frame", "frame", v);
         // Protects the frame from a --canvas that follows, which makes the order of the two
         // irrelevant: with --frame 100x80 and --canvas 128x160 either way round, the picture is
         // fitted into 100x80 and placed on 128x160.
         o.frameGiven = true;
     },
     "fit into W x H pixels instead of 128x160, each side 1..4096", nullptr,
     [](const Options& o) { return frameText(o.settings.frame); }},
    {'\0', "canvas", "WxH",
     [](Options& o, const std::string& v) {
         // "none" takes away a canvas that a preset has set, while the frame stays as the preset
         // left it. It still counts as given, so --decode refuses it like any other --canvas.
         o.settings.canvas = v == "none" ? std::nullopt : std::optional(parseSize("--canvas", "canvas", v));
         o.canvasGiven = true;
         // The picture fills the canvas unless --frame says otherwise.
         if (o.settings.canvas && !o.frameGiven) o.settings.frame = *o.settings.canvas;
     },
     "the output exactly W x H pixels, the fitted picture placed on it\n"
     "(a preset sets its frame; none: the fitted picture alone)",
     nullptr, [](const Options& o) { return o.settings.canvas ? frameText(*o.settings.canvas) : "none"; }},
    {'\0', "fit", "MODE",
     [](Options& o, const std::string& v) {
         o.settings.fit = valueOf("--fit", kFitModes, v);
         // One flag shared by --fit, --offset, --background, --rotate and --flip. It only tells
         // checkDecodeCombinations that one of them was used, so it need not say which.
         o.placementGiven = true;
     },
     "shrink (default: the ratio kept, never enlarged), contain (enlarged\n"
     "too), cover (the frame filled, the rest cut), stretch or none",
     [] { return namesOf(kFitModes); }, [](const Options& o) { return nameOf(kFitModes, o.settings.fit); }},
    {'\0', "place", "WHERE",
     [](Options& o, const std::string& v) {
         o.settings.place = valueOf("--place", kAnchors, v);
         // Has a flag of its own because checkCombinations must tell --place from the other
         // placement options: it is the one that clashes with --offset.
         o.placeGiven = true;
     },
     "center (default), top-left, top, top-right, left, right, bottom-left,\n"
     "bottom or bottom-right: where the picture stands on the canvas, and\n"
     "the part of it that cover keeps",
     [] { return namesOf(kAnchors); }, [](const Options& o) { return nameOf(kAnchors, o.settings.place); }},
    {'\0', "offset", "X,Y",
     [](Options& o, const std::string& v) {
         o.settings.offset = parseOffset(v);
         o.placementGiven = true;
     },
     "the picture's top-left corner on the canvas instead of --place\n"
     "(negative too; what falls outside is cut)"},
    {'\0', "background", "LEVEL",
     [](Options& o, const std::string& v) {
         o.settings.background = valueOf("--background", kBackgrounds, v);
         o.placementGiven = true;
     },
     "white (default), light, dark or black: the canvas around the picture",
     [] { return namesOf(kBackgrounds); },
     [](const Options& o) { return nameOf(kBackgrounds, o.settings.background); }},
    {'\0', "rotate", "DEGREES",
     [](Options& o, const std::string& v) {
         o.settings.orientation.rotate = oneOf("--rotate", v, kRotations);
         o.placementGiven = true;
     },
     "90, 180 or 270, clockwise, before the picture is fitted, so that frame\n"
     "and canvas are the panel's as it is mounted",
     [] { return numbersOf(kRotations); }},
    {'\0', "flip", "AXIS",
     [](Options& o, const std::string& v) {
         // The axes add up: "--flip h --flip v" mirrors both ways. Giving the same axis twice
         // changes nothing, as the setting is switched on and never toggled.
         if (v != "h" && v != "v") throw UsageError("--flip: \"" + v + "\" is neither h nor v");
         (v == "h" ? o.settings.orientation.flipH : o.settings.orientation.flipV) = true;
         o.placementGiven = true;
     },
     "h: mirrored left to right, v: top to bottom (after --rotate)",
     [] {
         return std::vector<std::string>{"h", "v"};
     }},
    {'\0', "bit-order", "ORDER",
     [](Options& o, const std::string& v) {
         if (v != bitOrderName(BitOrder::Lsb) && v != bitOrderName(BitOrder::Msb))
             throw UsageError("--bit-order: \"" + v + "\" is neither " + bitOrderName(BitOrder::Lsb) +
                              " nor " + bitOrderName(BitOrder::Msb));
         // The test above leaves just two possible values, so whatever is not msb is lsb here.
         o.layout.bitOrder = v == bitOrderName(BitOrder::Msb) ? BitOrder::Msb : BitOrder::Lsb;
     },
     "lsb (default): the first pixel of a byte in its lowest bits;\n"
     "msb: in its highest (with --scan pages: the top pixel)",
     bitOrderChoices,
     [](const Options& o) { return std::string(bitOrderName(o.settings.layout.pixels.bitOrder)); }},
    {'\0', "codes", "W,L,D,B",
     [](Options& o, const std::string& v) {
         // Checks the range and that there are 2, 4 or 16 codes. Whether the count fits --levels
         // is settled in resolveCodes, after all options are read.
         o.layout.codes = parseCodes(v);
         // Codes typed by the user replace those of an earlier preset and lose the preset's
         // leniency: a count that differs from --levels is now an error.
         o.layout.codesOfPreset = false;
     },
     "the codes of white, light grey, dark grey and black, four\n"
     "distinct values, default 0,1,2,3 (--invert gives the bytes of\n"
     "3,2,1,0 and mirrors the drawing too); with --bpp 4 codes 0..3\n"
     "are widened to nibbles (x 5), else nibbles 0..15 as given;\n"
     "with --bpp 8 bytes 0..255; for png the grey values. Two or\n"
     "sixteen levels take as many codes, white first (default 0 for\n"
     "white, up to 1 or 15 for black)",
     nullptr, [](const Options& o) { return codesText(o.settings.layout.pixels); }},
    {'\0', "levels", "N",
     [](Options& o, const std::string& v) { o.settings.levels = oneOf("--levels", v, kLevelCounts); },
     "4 (default) grey levels, 2 (black and white) or 16 (greys 0, 17,\n"
     "..., 255); 2 levels fit --bpp 1, 16 need --bpp 4 or 8",
     [] { return numbersOf(kLevelCounts); },
     [](const Options& o) { return std::to_string(o.settings.levels); }},
    {'\0', "bpp", "N", [](Options& o, const std::string& v) { o.layout.bpp = oneOf("--bpp", v, kBppValues); },
     "bits a pixel: 2 (default), 1 (eight pixels a byte, with --levels 2),\n"
     "4 (two pixels a byte, codes 0,5,10,15 unless --codes) or 8\n"
     "(a byte a pixel, codes 0,1,2,3)",
     [] { return numbersOf(kBppValues); },
     [](const Options& o) { return std::to_string(o.settings.layout.pixels.bpp); }},
    {'\0', "planes", "N",
     [](Options& o, const std::string& v) { o.layout.planes = oneOf("--planes", v, kPlanesValues); },
     "1 (default), or 2: the low bit of every code, then the high\n"
     "bit, each a plane of 1 bit a pixel (with --bpp 2 only)",
     [] { return numbersOf(kPlanesValues); },
     [](const Options& o) { return std::to_string(o.settings.layout.pixels.planes); }},
    {'\0', "row-align", "BITS",
     [](Options& o, const std::string& v) { o.layout.rowAlign = oneOf("--row-align", v, kRowAlignValues); },
     "1 (default): rows run on across bytes; 8, 16 or 32: each row\n"
     "(each column with --scan columns) starts on a multiple of that\n"
     "many bits, the unused positions white",
     [] { return numbersOf(kRowAlignValues); },
     [](const Options& o) { return std::to_string(o.settings.layout.pixels.rowAlign); }},
    {'\0', "scan", "ORDER",
     [](Options& o, const std::string& v) {
         const std::optional<Scan> scan = scanByName(v);
         if (!scan) throw UsageError("--scan: \"" + v + "\" is none of " + joined(scanChoices()));
         o.layout.scan = *scan;
     },
     "rows (default); columns: column by column, top to bottom;\n"
     "pages: vertical bytes of 8/bpp pixels, left to right, pages\n"
     "top to bottom (byte-aligned)",
     scanChoices, [](const Options& o) { return std::string(scanName(o.settings.layout.pixels.scan)); }},
    {'\0', "size-bytes", "N",
     [](Options& o, const std::string& v) {
         o.layout.sizeBytes = oneOf("--size-bytes", v, kSizeBytesValues);
     },
     "1 (default): a byte for the width and one for the height;\n"
     "2: 16 bits each, low byte first, for sides over 255; 0: none,\n"
     "the pixels alone (--decode then needs --frame)",
     [] { return numbersOf(kSizeBytesValues); },
     [](const Options& o) { return std::to_string(o.settings.layout.pixels.sizeBytes); }},
    {'\0', "preset", "NAME",
     [](Options& o, const std::string& v) {
         // "list" is handled before the lookup and just raises a flag. The remaining arguments are
         // still parsed, but the layout and combination checks are skipped, so no input file is
         // needed.
         if (v == "list") {
             o.presetList = true;
             return;
         }
         const Preset* preset = presetByName(v);
         if (!preset) throw UsageError("--preset: \"" + v + "\" is no preset; --preset list names them");
         applyPreset(o, *preset);
     },
     "a panel's frame, format and layout in one word; options after\n"
     "it override it. --preset list prints the presets",
     presetChoices},
    {'\0', "ctype", "TYPE",
     [](Options& o, const std::string& v) {
         // The text becomes part of the C source that is written, hence the check of its
         // characters before it is stored.
         if (!isSafeCType(v))
             throw UsageError("--ctype: \"" + v +
                              "\" is no C type made of words (letters, digits, _) and blanks");
         o.settings.layout.cType = v;
         o.cTypeGiven = true;
     },
     "the C type of the array (default: const char), for instance\n"
     "\"const unsigned char\" for C++; letters, digits, _ and blanks",
     nullptr, [](const Options& o) { return o.settings.layout.cType; }},
    {'\0', "name", "NAME", [](Options& o, const std::string& v) { o.name = v; },
     "the array name (one input only), made a valid C identifier"},
    {'\0', "format", "FORMAT",
     [](Options& o, const std::string& v) {
         const std::optional<OutputFormat> format = outputFormatByName(v);
         if (!format) throw UsageError("--format: \"" + v + "\" is none of " + joined(formatChoices()));
         o.settings.format = *format;
         // Set only for an explicit --format. A preset changes the format without it, which is how
         // checkDecodeCombinations can word the two cases differently.
         o.formatGiven = true;
     },
     "c (default): the include file; bin: the size bytes and the\n"
     "packed pixels, by default in BaseName.bin; png: a grey PNG of\n"
     "bit depth 2 (or --bpp), by default in BaseName.png; xbm: an X11\n"
     "bitmap of two levels (BaseName.xbm); micropython: a bytearray and\n"
     "its framebuf.FrameBuffer (BaseName.py); lvgl: LVGL's image\n"
     "descriptor with the levels' palette (BaseName.c)",
     formatChoices, [](const Options& o) { return std::string(outputFormatInfo(o.settings.format).name); }},
    {'\0', "lvgl", "VERSION",
     [](Options& o, const std::string& v) {
         o.settings.layout.lvglVersion = oneOf("--lvgl", v, kLvglVersions);
         // Remembers the option itself, so that --lvgl with another format is refused even when
         // its value is the default 9.
         o.lvglGiven = true;
     },
     "with --format lvgl: 9 (default), LVGL 9's lv_image_dsc_t; 8, LVGL 8's\n"
     "lv_img_dsc_t",
     [] { return numbersOf(kLvglVersions); },
     [](const Options& o) { return std::to_string(o.settings.layout.lvglVersion); }},
    {'h', "help", "", [](Options& o, const std::string&) { o.help = true; }, "show this help and exit"},
    {'V', "version", "", [](Options& o, const std::string&) { o.version = true; },
     "show the version and exit"},
};

// Where the help lines of the options begin.
constexpr std::size_t kHelpColumn = 26;

// The option's lines of --help: "  -o, --output FILE", padded to the help
// column, then its help lines, each further one indented to that column.
std::string helpLines(const OptionSpec& option)
{
    std::string out = "  ";
    // Four blanks stand in for "-x, ", so the long names line up whether or not there is a short
    // one.
    out += option.shortName != '\0' ? std::string("-") + option.shortName + ", " : std::string("    ");
    out += "--";
    out += option.longName;
    if (!option.valueName.empty()) {
        out += ' ';
        out += option.valueName;
    }
    // Pads up to the help column: "  -o, --output FILE" has 19 characters and gets 7 blanks,
    // making 26. A left part that reaches the column or passes it still gets one blank, which also
    // keeps the unsigned subtraction from wrapping.
    out.append(kHelpColumn > out.size() ? kHelpColumn - out.size() : 1, ' ');
    std::string_view rest = option.help;
    // The indentation is added only when another line follows, so the text ends with a newline and
    // no stray blanks. An empty help text would still give one line end.
    for (;;) {
        const std::size_t end = rest.find('\n');
        out += rest.substr(0, end);
        out += '\n';
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
        out.append(kHelpColumn, ' ');
    }
    return out;
}

// Matches the whole name; abbreviations such as --thresh are unknown options. The pointer goes
// into the constant table and stays valid, and it is null when nothing matches.
const OptionSpec* findLong(std::string_view name)
{
    for (const OptionSpec& option : kOptions) {
        if (option.longName == name) return &option;
    }
    return nullptr;
}

const OptionSpec* findShort(char c)
{
    for (const OptionSpec& option : kOptions) {
        // The first test keeps a NUL character from matching the many entries that store '\0' for
        // having no short name.
        if (option.shortName != '\0' && option.shortName == c) return &option;
    }
    return nullptr;
}

// The arguments in order, for the steps that take an option's value from the next one.
class ArgCursor {
public:
    // Holds a reference, so the argument vector must outlive the cursor and must not change
    // meanwhile; the references that take() hands out point into it.
    explicit ArgCursor(const std::vector<std::string>& args) : args_(args) {}
    bool done() const { return i_ >= args_.size(); }
    // Does not test for the end; a caller has to ask done() first, as takeValue and the loop in
    // parseOptions do.
    const std::string& take() { return args_[i_++]; }
    // Takes the next argument as it stands, even if it begins with a dash. That is what makes "-o
    // -" and "--offset -5,10" work, and it also means an option whose value was forgotten swallows
    // the option after it.
    std::string takeValue(std::string_view shown)
    {
        if (done()) throw UsageError(std::string(shown) + " needs a value");
        return take();
    }

private:
    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
};

// "--name", "--name=value" or "--name value".
void parseLongOption(Options& o, const std::string& arg, ArgCursor& args)
{
    const std::string_view body = std::string_view(arg).substr(2);
    // Splits at the first '=', so the value may contain further ones.
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const OptionSpec* option = findLong(name);
    if (!option) throw UsageError("unknown option --" + std::string(name));
    if (option->valueName.empty()) {
        // Tests for the '=' and not for a value behind it, so "--list=" is refused as well.
        if (eq != std::string_view::npos) throw UsageError("--" + std::string(name) + " takes no value");
        option->set(o, {});
        return;
    }
    // "--output=" passes an empty value on, while "--output" at the end of the arguments has none
    // and throws in takeValue. In that second case `arg` is the bare option name, because it holds
    // no '='.
    option->set(o, eq == std::string_view::npos ? args.takeValue(arg) : std::string(body.substr(eq + 1)));
}

// Short options may be grouped (-lp) and take their value attached or next (-j4, -j 4).
void parseShortOptions(Options& o, const std::string& arg, ArgCursor& args)
{
    // Goes through the letters after the dash. For "-lpj4" it sets the flags l and p, then reaches
    // j, hands it "4" and stops.
    for (std::size_t k = 1; k < arg.size(); ++k) {
        const std::string shown = std::string("-") + arg[k];
        const OptionSpec* option = findShort(arg[k]);
        if (!option) throw UsageError("unknown option " + shown);
        if (option->valueName.empty()) {
            option->set(o, {});
            continue;
        }
        // Whatever follows the letter in the same argument is the value, so in "-jp" the value of
        // -j is "p" and no flag. An '=' is not special here either. Only when the letter is the
        // last one is the next argument taken.
        option->set(o, k + 1 < arg.size() ? arg.substr(k + 1) : args.takeValue(shown));
        // The rest of the argument was used up as the value, so reading on would take its
        // characters for options.
        return;
    }
}

void checkDecodeCombinations(const Options& o)
{
    const ConversionSettings& s = o.settings;
    if (!o.inputs.empty()) throw UsageError("--decode reads one include file and takes no other input");
    // Options whose default could hide that they were used are tested by their flag, the others by
    // their value. Fields a preset fills, such as the frame and the canvas, are judged only by
    // flags, since --preset is allowed here.
    if (o.output || o.outputDir || s.entry || o.list || o.thresholdsGiven || s.autoThresholds ||
        s.dither != Dither::None || s.invert || o.frameGiven || o.cTypeGiven || o.name || o.formatGiven ||
        o.canvasGiven || o.placeGiven || o.placementGiven || s.tone.level || s.tone.contrast != 0 ||
        s.tone.linear || s.tone.snap != 0)
        throw UsageError(
            "--decode takes only -p, -b, --greys (the BMP's greys), -j and the layout options: --bit-order, "
            "--codes, --bpp, --planes, --row-align, --scan, --size-bytes and --preset");
    // An explicit --format was refused just above, so another format can come only from a preset,
    // and the message names that preset.
    if (s.format != OutputFormat::CInclude)
        throw UsageError("--decode reads include files; --preset " + o.preset.value_or("") +
                         " writes --format " + std::string(outputFormatInfo(s.format).name));
}

// The codes of each level: as given, or the default of the bits a pixel and
// the format. A PNG's values are grey values, so by default they show the
// levels (white brightest); elsewhere the window's codes, widened for nibbles.
std::array<std::uint8_t, kMaxLevels> resolveCodes(const LayoutChoice& c, int bpp, bool png, int levels)
{
    // Starts from the default of the format, which remains in force when no codes were chosen and
    // when a preset's codes are dropped without being replaced.
    std::array<std::uint8_t, kMaxLevels> codes = png ? greyValueCodes(bpp, levels) : plainCodes(levels);
    // Suppose a preset has four codes and --levels 2 follows. If its codes fall from the first to
    // the last, white is its highest value and the grey value codes for two levels are taken; if
    // they rise, the default from above stays.
    if (c.codes && c.codesOfPreset && static_cast<int>(c.codes->size()) != levels) {
        // A preset's panel with another count of levels: its order, white brightest or white 0.
        if (c.codes->front() > c.codes->back()) codes = greyValueCodes(bpp, levels);
    } else if (c.codes) {
        // Reached for codes from --codes, and for a preset's only when their count already fits,
        // so the message can speak of --codes.
        if (static_cast<int>(c.codes->size()) != levels)
            throw UsageError("--codes " + commaList(*c.codes) + ": " + std::to_string(levels) +
                             " levels need " + std::to_string(levels) + " codes, white first");
        for (std::size_t i = 0; i < c.codes->size(); ++i) codes[i] = static_cast<std::uint8_t>((*c.codes)[i]);
    }
    // Nibbles: four distinct 2-bit codes are widened, as 0..3 spread over 0..15.
    const bool small = std::all_of(codes.begin(), codes.begin() + levels, [](int v) { return v <= 3; });
    // Multiplying by 5 takes 0,1,2,3 to 0,5,10,15. The trial layout differs from the default one
    // in its codes alone; codes that fail its check are left as given, for layoutProblem in
    // resolveLayout to judge the real layout. Codes of which one is above 3 already count as
    // nibbles and are not touched.
    if (levels == kLevelCount && bpp == 4 && small && isValidLayout(PixelLayout{.codes = codes}))
        for (std::uint8_t& v : codes) v = static_cast<std::uint8_t>(v * 5);
    return codes;
}

// The layout of the options, checked as a whole by the layout's own rule:
// what cannot be written is wrong usage, named by the options that ask for it.
PixelLayout resolveLayout(const Options& o)
{
    // Formats with a fixed layout return early and accept next to no layout options. For the rest,
    // each option that was given wins over a default that may depend on the format, and the result
    // is then checked first in general and then for the format.
    const LayoutChoice& c = o.layout;
    const int levels = o.settings.levels;
    if (o.settings.format == OutputFormat::Xbm) {
        if (levels != 2) throw UsageError("--format xbm holds two levels; add --levels 2");
        if (c.any())
            throw UsageError(
                "--format xbm has its own layout (1 bit a pixel, the first pixel in the lowest bit, "
                "each row on a new byte, 1 for black): the layout options do not apply");
        return kXbmLayout;
    }
    if (o.settings.format == OutputFormat::Lvgl) {
        // LVGL's indexed formats fix the rest; --bpp 8 asks for its grey bytes (L8).
        const bool greyBytes = c.bpp == 8;
        // The test asks whether an option was given, not whether its value would fit, so even one
        // that repeats LVGL's own layout is refused. Codes set by a preset count as given too.
        if (c.codes || (c.bpp && !greyBytes) || c.rowAlign || c.planes || c.sizeBytes || c.scan || c.bitOrder)
            throw UsageError(
                "--format lvgl has LVGL's layout (the levels as palette indexes, the first pixel in "
                "the highest bits, each row on a new byte): the layout options but --bpp 8 do not apply");
        return lvglLayout(levels, greyBytes);
    }
    // MicroPython's greys are values as a PNG's are (white brightest), and its rows start on bytes.
    const bool png = o.settings.format == OutputFormat::Png;
    const bool micropython = o.settings.format == OutputFormat::Micropython;
    const int bpp = c.bpp.value_or(fewestBits(levels));
    // Merely the default. An explicit --bit-order overrides it and is then judged further down, by
    // framebufFormat for micropython and by the clash test for png.
    const bool msbFirst = png || (micropython && bpp != 2);
    PixelLayout l{.bpp = bpp,
                  .bitOrder = c.bitOrder.value_or(msbFirst ? BitOrder::Msb : BitOrder::Lsb),
                  .planes = c.planes.value_or(1),
                  .scan = c.scan.value_or(Scan::Rows),
                  .sizeBytes = c.sizeBytes.value_or(1),
                  .levels = o.settings.levels};
    // Pages are whole bytes: 8 unless the options say otherwise.
    l.rowAlign = c.rowAlign.value_or(png || micropython || l.scan == Scan::Pages ? 8 : 1);
    l.codes = resolveCodes(c, l.bpp, png || micropython, l.levels);
    // Comes before the checks for single formats, so those can rely on a layout that is consistent
    // in itself.
    if (const std::optional<std::string> problem = layoutProblem(l)) throw UsageError(*problem);
    if (micropython) {
        // Width 1 for rows that run on: framebuf takes them only where they fill whole bytes.
        const FramebufFormat framebuf = framebufFormat(l, 1);
        // An empty name is the sign that no framebuf format matches; `problem` then holds the
        // reason.
        if (framebuf.name.empty()) throw UsageError("--format micropython: " + framebuf.problem);
    }
    // The defaults chosen above already satisfy all five conditions for a PNG, so a clash always
    // stems from an option or a preset. The chain stops at the first one, and the message names
    // only that.
    if (png) {
        // A PNG packs one sample a pixel by its own rules and holds its size itself.
        const char* clash = l.planes != 1 ? "--planes 2"
                            : l.scan != Scan::Rows
                                ? (l.scan == Scan::Pages ? "--scan pages" : "--scan columns")
                            : l.bitOrder != BitOrder::Msb ? "--bit-order lsb"
                            : l.rowAlign != 8             ? "a --row-align other than 8"
                            : l.sizeBytes != 1 ? (l.sizeBytes == 2 ? "--size-bytes 2" : "--size-bytes 0")
                                               : nullptr;
        if (clash)
            throw UsageError(std::string("--format png writes rows of one sample a pixel, first pixel in the "
                                         "highest bits, each row on a new byte, its size in its header: ") +
                             clash + " does not apply");
    }
    return l;
}

// Runs last in parseOptions, because the tests at its end read the resolved layout in
// settings.layout.pixels.
void checkCombinations(const Options& o)
{
    // These requests need no input, and parseOptions has not resolved a layout for them, so
    // nothing below applies.
    if (o.help || o.version || o.presetList) return;
    // parseOptions files an empty argument under the inputs; here it is turned down, for --decode
    // as well.
    if (std::find(o.inputs.begin(), o.inputs.end(), "") != o.inputs.end())
        throw UsageError("\"\" is no input file name");
    if (o.decode) {
        checkDecodeCombinations(o);
        return;
    }
    const ConversionSettings& s = o.settings;
    if (o.inputs.empty()) throw UsageError("no input file");
    if (o.output && o.outputDir) throw UsageError("-o and -d cannot be used together");
    if (o.output && o.inputs.size() > 1) throw UsageError("-o takes one input only; use -d for several");
    if (o.bmp && o.inputs.size() > 1) throw UsageError("-b takes one input only");
    if (o.thresholdsGiven && s.autoThresholds)
        throw UsageError("-t and --auto-thresholds cannot be used together");
    if (o.name && o.inputs.size() > 1) throw UsageError("--name takes one input only");
    // With both options given the message names --snap; adding a dither method settles both at
    // once.
    if (s.dither == Dither::None && (s.tone.snap != 0 || s.tone.linear))
        throw UsageError(std::string(s.tone.snap != 0 ? "--snap" : "--linear") +
                         " changes how dithering works; add --dither METHOD");
    // The converter reads a file as an icon file by its name, so that decides
    // here too; among icon files a picture only gets a note (convert.cpp).
    if (s.entry && std::none_of(o.inputs.begin(), o.inputs.end(),
                                [](const std::string& input) { return isIconPath(input); }))
        throw UsageError(
            "-e: no input is an icon file (a name ending in .ico), so there is no entry to pick");
    const OutputFormatInfo& format = outputFormatInfo(s.format);
    if (o.cTypeGiven && s.format != OutputFormat::CInclude)
        throw UsageError("--ctype is for --format c only");
    if (o.lvglGiven && s.format != OutputFormat::Lvgl) throw UsageError("--lvgl is for --format lvgl only");
    if (s.format == OutputFormat::Lvgl && s.layout.lvglVersion == 8 && s.layout.pixels.bpp == 8)
        throw UsageError("LVGL 8 has no grey format of a byte a pixel; leave --bpp 8 out");
    // Whether a format has an array to name comes from the format table, but the message lists the
    // formats in words and has to follow when that table changes.
    if (!format.namesArray && o.name)
        throw UsageError("--name is for --format c, xbm, micropython and lvgl only");
    // Asks for the flag because settings.place has a value even when --place was not used. Both
    // options say where the picture stands, and neither would clearly win.
    if (s.offset && o.placeGiven) throw UsageError("--offset and --place cannot be used together");
    // The canvas may come from --canvas or from a preset; "--canvas none" after a preset takes it
    // away again and leads here.
    if (s.offset && !s.canvas)
        throw UsageError("--offset places the picture on a canvas; give --canvas WxH or a preset");
    // The output is the canvas where there is one, else at most the frame.
    const FitSize output = s.canvas.value_or(s.frame);
    const std::string size = (s.canvas ? "--canvas " : "--frame ") + frameText(output);
    // Every refusal names its remedy: the bin file takes two size bytes as the include file does.
    if (format.sizeBytes && !sidesFit(s.layout.pixels, output.width, output.height))
        throw UsageError(size +
                         " allows sides over 255, which one size byte cannot hold; add --size-bytes 2");
}

}  // namespace

// The text is put together on the first call and kept, so the reference stays valid; the
// initialisation of a local static is thread-safe.
const std::string& helpText()
{
    static const std::string text = [] {
        std::string out(kHelpHead);
        for (const OptionSpec& option : kOptions) out += helpLines(option);
        out += kHelpTail;
        return out;
    }();
    return text;
}

// Accepts any order of the three values, equal ones included, in contrast to parseGreys.
Thresholds parseThresholds(const std::string& text)
{
    int values[3] = {};
    std::string_view rest = text;
    for (int i = 0; i < 3; ++i) {
        // The first two values need a comma behind them and the third takes the rest, so in
        // "1,2,3,4" the third piece "3,4" fails in parseInt.
        const std::size_t comma = i < 2 ? rest.find(',') : rest.size();
        std::optional<int> v;
        if (comma != std::string_view::npos) v = parseInt(rest.substr(0, comma), 0, 255);
        if (!v) throw UsageError("-t: \"" + text + "\" are no thresholds A,B,C of integers 0..255");
        values[i] = *v;
        rest.remove_prefix(comma == rest.size() ? comma : comma + 1);
    }
    return Thresholds{values[0], values[1], values[2]};
}

std::vector<int> parseCodes(const std::string& text)
{
    const std::optional<std::vector<int>> values = intList(text, kMaxLevels);
    if (!values || (values->size() != 2 && values->size() != 4 && values->size() != 16))
        throw UsageError(
            "--codes: \"" + text +
            "\" is no list W,L,D,B of four codes 0..255; --levels 2 and 16 take two and sixteen");
    return *values;
}

std::array<int, kMaxLevels - 1> parseLevelThresholds(const std::string& text, int count)
{
    const std::optional<std::vector<int>> values = intList(text, kMaxLevels);
    // Levels are separated by one threshold fewer than there are levels: one for 2, fifteen for
    // 16. intList lets up to kMaxLevels values through, so one too many is caught here by its
    // count.
    if (!values || static_cast<int>(values->size()) != count - 1)
        throw UsageError("-t: \"" + text + "\" is no list of " + std::to_string(count - 1) +
                         (count == 2 ? " threshold" : " thresholds") + " 0..255 for --levels " +
                         std::to_string(count));
    // Entries past count - 1 stay 0 and must not be taken for thresholds; thresholdsText, for
    // instance, cuts them off by the level count.
    std::array<int, kMaxLevels - 1> thresholds{};
    std::copy(values->begin(), values->end(), thresholds.begin());
    return thresholds;
}

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    ArgCursor cursor(args);
    bool optionsEnded = false;
    while (!cursor.done()) {
        // The reference points into `args`, not into the cursor, so it stays valid while the
        // option functions take further arguments.
        const std::string& arg = cursor.take();
        // A lone "-" counts as an input, and so does everything after "--", which lets a file be
        // called "-x.png". An empty argument lands here as well and is refused by
        // checkCombinations.
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            o.inputs.push_back(arg);
        } else if (arg == "--") {
            // The separator itself is dropped. A second "--" would be taken as an input name,
            // since optionsEnded is tested first.
            optionsEnded = true;
        } else if (arg.starts_with("--")) {
            parseLongOption(o, arg, cursor);
        } else {
            parseShortOptions(o, arg, cursor);
        }
    }
    // From here on the loop is over and settings.levels is final. Four levels use
    // settings.thresholds; other counts have their own array.
    if (o.thresholdsGiven) {
        if (o.settings.levels == kLevelCount)
            o.settings.thresholds = parseThresholds(o.thresholdValues);
        else
            o.settings.levelThresholds = parseLevelThresholds(o.thresholdValues, o.settings.levels);
    }
    // -t and --greys mean as many values as --levels, wherever it stands.
    if (o.greysGiven && o.settings.levels == kLevelCount) o.settings.tone.greys = parseGreys(o.greyValues);
    if (o.greysGiven && o.settings.levels != kLevelCount)
        o.settings.panelGreys = parseLevelGreys(o.greyValues, o.settings.levels);
    // The panel's greys move the default thresholds to their midpoints.
    if (o.greysGiven && !o.thresholdsGiven) o.settings.thresholds = midpointThresholds(o.settings.tone.greys);
    // Skipped for --help, --version and --preset list, so these still answer next to layout
    // options that do not go together. A bad value of a single option has thrown earlier, in the
    // loop.
    if (!o.help && !o.version && !o.presetList) o.settings.layout.pixels = resolveLayout(o);
    // Depends on the level count and on the greys, so it must follow the lines above that settle
    // both.
    o.settings.layout.greys = o.settings.levelGreys();
    checkCombinations(o);
    return o;
}

std::string thresholdsText(const Thresholds& t)
{
    return thresholdsText(fourLevels(t));
}

std::string thresholdsText(const Levels& levels)
{
    // The array has room for the largest level count, so the span is cut to the count - 1 entries
    // in use.
    return commaList(
        std::span<const int>(levels.thresholds.data(), static_cast<std::size_t>(levels.count - 1)));
}

namespace {

// Escapes what JSON demands, namely quotes, backslashes and control characters, and copies all
// other bytes, so UTF-8 text stays UTF-8.
std::string jsonString(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, a byte of 0x80 or more would be negative, pass for a control
        // character and index kHex out of bounds.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& words)
{
    std::string out = "[";
    for (const std::string& word : words) {
        // Appended in steps: a C string before a temporary is GCC 12's false -Wrestrict.
        if (out.size() > 1) out += ',';
        out += jsonString(word);
    }
    return out + "]";
}

}  // namespace

std::string describeJson(std::string_view extraMembers)
{
    // Built by appending only: a C string before a temporary string is GCC
    // 12's false -Wrestrict in a Release build.
    std::string out;
    // The pieces are views, some of them of temporary strings such as the results of jsonString.
    // Those live until the end of the full expression, and the lambda copies the characters before
    // it returns, so no view outlasts its string.
    const auto add = [&out](std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces) out.append(piece);
    };
    // Parsing a command line with one input yields the defaults exactly as a real call resolves
    // them, layout included. The name is a placeholder that is not opened here; without it
    // checkCombinations would throw for want of an input.
    const Options defaults = parseOptions({"PICTURE"});
    add({"{\"options\":["});
    for (const OptionSpec& option : kOptions) {
        // The address tells the first entry from the others, which works because the loop variable
        // is a reference into the array; a copy would never match.
        if (&option != kOptions) add({","});
        add({"{\"long\":", jsonString(option.longName)});
        if (option.shortName != '\0') add({",\"short\":", jsonString(std::string(1, option.shortName))});
        if (!option.valueName.empty()) add({",\"value\":", jsonString(option.valueName)});
        add({",\"help\":", jsonString(option.help)});
        if (option.choices) add({",\"choices\":", jsonList(option.choices())});
        if (option.current) add({",\"default\":", jsonString(option.current(defaults))});
        add({"}"});
    }
    add({"],\"presets\":["});
    for (const Preset& preset : presets()) {
        if (&preset != presets().data()) add({","});
        // The level count goes in without quotes as a JSON number, the frame as a "WxH" string.
        // The pieces must keep their own commas and quotes balanced, as `add` puts nothing between
        // them.
        add({"{\"name\":", jsonString(preset.name), ",\"panel\":", jsonString(preset.panel),
             ",\"source\":", jsonString(preset.source), ",\"call\":", jsonString(preset.call), ",\"frame\":",
             jsonString(frameText(preset.frame)), ",\"levels\":", std::to_string(preset.layout.levels),
             ",\"format\":", jsonString(outputFormatInfo(preset.format).name), "}"});
    }
    add({"],\"formats\":["});
    for (const OutputFormatInfo& format : outputFormats()) {
        if (&format != outputFormats().data()) add({","});
        add({"{\"name\":", jsonString(format.name), ",\"extension\":", jsonString(format.extension),
             ",\"file\":", jsonString(format.fileKind),
             ",\"sizeBytes\":", format.sizeBytes ? "true" : "false",
             ",\"namesArray\":", format.namesArray ? "true" : "false", "}"});
    }
    std::vector<std::string> extensions;
    // The table holds the extensions without a dot, so it is added here. Icon files are not part
    // of this list and are appended afterwards.
    for (const std::string_view extension : kPictureExtensions)
        extensions.push_back(std::string(".").append(extension));
    extensions.emplace_back(".ico");
    add({"],\"pictures\":", jsonList(extensions)});
    // Inserted as it is, with no escaping: the caller passes finished JSON members such as
    // "key":value, separated by commas but without one at either end.
    if (!extraMembers.empty()) add({",", extraMembers});
    add({"}"});
    return out;
}
