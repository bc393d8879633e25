/*
 * Turns the command-line arguments into one Options value and throws UsageError for the first
 * thing that does not fit. parseOptions walks the arguments once, looks each option up in two
 * tables, and passes its long name to setValue or setFlag, so short and long spellings share one
 * path. Rules between options are tested by checkCombinations after the last argument, so the
 * order in which options are given does not matter to them. No input file is opened here; icon
 * files are told by name alone. The help text repeats limits and defaults that the code below
 * holds separately.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "common/names.h"
#include "output/include_writer.h"

// Written by hand and not built from the option tables: a new option, a changed limit such as
// kMaxFrameSide or another dither method has to be entered here too. Adjacent literals join into
// one string, so each line needs its own \n.
const char* const kHelpText =
    "Usage: dorvi-convert [OPTIONS] FILE...\n"
    "Converts pictures (BMP, JPEG, PNG, TIFF, ... and .ico icon files) into C include files\n"
    "with four grey levels, byte for byte as the Dorvi Bilderkonverter window writes them.\n"
    "\n"
    "  -o, --output FILE       the include file (one input only; \"-\" is standard output).\n"
    "                          Default: BaseName.inc in the current folder\n"
    "  -d, --output-dir DIR    with several inputs: each include file goes to DIR/BaseName.inc\n"
    "  -t, --thresholds A,B,C  brightness thresholds, integers 0..255, default 191,127,63:\n"
    "                          brighter than A is white, else brighter than B light grey,\n"
    "                          else brighter than C dark grey, else black\n"
    "  -b, --bmp FILE          also save the grey picture as a BMP file (one input only;\n"
    "                          \"-\" is standard output)\n"
    "  -e, --entry N           icon files: convert entry N, counted from 0\n"
    "                          (default: the last, as the window does)\n"
    "  -l, --list              icon files: print one line per entry, the window's item text, and exit\n"
    "  -p, --print             print the character drawing of the result to standard output\n"
    "      --decode FILE.inc   read an include file back: check that its data bytes, its size line\n"
    "                          and its drawing agree, print the drawing with -p, write the picture\n"
    "                          with -b\n"
    "  -j, --jobs N            convert several inputs at once (default: the number of processors)\n"
    "      --dither METHOD     none (default), floyd-steinberg, atkinson, bayer4 or bayer8:\n"
    "                          error diffusion or ordered dithering onto the four levels\n"
    "      --invert            mirror the levels (white becomes black), for displays whose 0 is black\n"
    "      --auto-thresholds   choose the thresholds from the picture's brightness and print them\n"
    "                          on standard error as -t A,B,C\n"
    "      --frame WxH         fit into W x H pixels instead of 128x160, each side 1..4096\n"
    "      --bit-order ORDER   lsb (default): the first pixel of a byte in its lowest two bits;\n"
    "                          msb: in its highest two\n"
    "      --ctype TYPE        the C type of the array (default: const char), for instance\n"
    "                          \"const unsigned char\" for C++; letters, digits, _ and blanks\n"
    "      --name NAME         the array name (one input only), made a valid C identifier\n"
    "      --format FORMAT     c (default): the include file; bin: a width byte, a height byte\n"
    "                          and the packed pixels, by default in BaseName.bin\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "BaseName is the input's file name up to its first \".\"; the array name in the include file\n"
    "comes from the include file's name by the same rule, made a valid C identifier.\n"
    "\n"
    "Exit status: 0 when every input was converted, 1 when any failed (the others are still\n"
    "converted), 2 for wrong usage. Two inputs that would write the same output file are wrong\n"
    "usage: they are refused before anything is written.\n";

namespace {

// Options that take a value, by short and long name.
struct ValueOption {
    // '\0' marks an option that has only a long form.
    char shortName;
    // Without the leading "--". It is also the key that setValue compares, so the two spellings
    // must agree exactly.
    std::string_view longName;
};
// Each entry needs a branch in setValue: a name listed here without one would be accepted, use up
// its value and change nothing.
constexpr ValueOption kValueOptions[] = {
    {'o', "output"}, {'d', "output-dir"}, {'t', "thresholds"}, {'b', "bmp"},    {'e', "entry"},
    {'j', "jobs"},   {'\0', "decode"},    {'\0', "dither"},    {'\0', "frame"}, {'\0', "bit-order"},
    {'\0', "ctype"}, {'\0', "name"},      {'\0', "format"}};
// Options that stand alone. In a group of short options they may come before others, as in -lp,
// and in the long form "=value" is refused for them.
struct FlagOption {
    char shortName;
    std::string_view longName;
};
// A name added here needs its line in setFlag, which ignores names it does not know.
constexpr FlagOption kFlagOptions[] = {{'l', "list"},    {'p', "print"},   {'h', "help"},
                                       {'V', "version"}, {'\0', "invert"}, {'\0', "auto-thresholds"}};

// Reads a whole decimal integer within min..max, both included, or gives nullopt; each caller
// words its own message. A leading minus is read, so "-1" fails by the range, while a leading plus
// or blank fails as no number.
std::optional<int> parseInt(std::string_view text, int min, int max)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Overflow is reported through ec, and ptr short of end means trailing characters: "12x" stops
    // at the x and is refused instead of passing as 12.
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

constexpr int kMaxFrameSide = 4096;

// "WxH", each side 1..4096.
FitSize parseFrame(const std::string& text)
{
    // Split at the first x: "64x32" gives "64" and "32". In "64x32x2" the second part is "32x2",
    // which parseInt refuses, so extra parts need no test of their own. Without an x both sides
    // stay empty and the error below is thrown.
    const std::size_t x = text.find('x');
    std::optional<int> width;
    std::optional<int> height;
    if (x != std::string::npos) {
        width = parseInt(std::string_view(text).substr(0, x), 1, kMaxFrameSide);
        height = parseInt(std::string_view(text).substr(x + 1), 1, kMaxFrameSide);
    }
    if (!width || !height) throw UsageError("--frame: \"" + text + "\" is no frame WxH with sides 1..4096");
    return FitSize{*width, *height};
}

// An empty path would reach the file layer as a name that opens nothing, or,
// for -d, put the outputs into the current folder unasked.
const std::string& nonEmptyPath(const char* shown, const std::string& value, const char* what)
{
    if (value.empty()) throw UsageError(std::string(shown) + ": \"\" is no " + what);
    return value;
}

// Checks and stores one value under its option's long name. A repeated option overwrites the
// earlier value, so the last one counts. Messages name the short form where there is one, even if
// the long form was typed.
void setValue(Options& o, std::string_view name, const std::string& value)
{
    if (name == "output") {
        o.output = nonEmptyPath("-o", value, "file name");
    } else if (name == "output-dir") {
        o.outputDir = nonEmptyPath("-d", value, "folder name");
    } else if (name == "thresholds") {
        o.thresholds = parseThresholds(value);
    } else if (name == "bmp") {
        o.bmp = nonEmptyPath("-b", value, "file name");
    } else if (name == "entry") {
        auto n = parseInt(value, 0, 65535);
        if (!n) throw UsageError("-e: \"" + value + "\" is no entry number 0, 1, 2, ...");
        o.entry = *n;
    } else if (name == "jobs") {
        // 0 is refused because main takes a jobs value of 0 as the request to use the number of
        // processors.
        auto n = parseInt(value, 1, 1024);
        if (!n) throw UsageError("-j: \"" + value + "\" is no number of jobs from 1 to 1024");
        o.jobs = *n;
    } else if (name == "decode") {
        o.decode = nonEmptyPath("--decode", value, "file name");
    } else if (name == "dither") {
        const std::optional<Dither> method = ditherByName(value);
        if (!method)
            throw UsageError("--dither: \"" + value +
                             "\" is no method of none, floyd-steinberg, atkinson, bayer4, bayer8");
        o.dither = *method;
    } else if (name == "frame") {
        o.frame = parseFrame(value);
    } else if (name == "bit-order") {
        if (value != "lsb" && value != "msb")
            throw UsageError("--bit-order: \"" + value + "\" is neither lsb nor msb");
        // Whatever is not "msb" becomes Lsb here, so the test above has to come first; the same
        // holds for "bin" under format.
        o.bitOrder = value == "msb" ? BitOrder::Msb : BitOrder::Lsb;
    } else if (name == "ctype") {
        if (!isSafeCType(value))
            throw UsageError("--ctype: \"" + value +
                             "\" is no C type made of words (letters, digits, _) and blanks");
        o.cType = value;
    } else if (name == "name") {
        o.name = value;
    } else if (name == "format") {
        if (value != "c" && value != "bin")
            throw UsageError("--format: \"" + value + "\" is neither c nor bin");
        o.binary = value == "bin";
    }
}

// Flags are only ever switched on, so repeating one does no harm and nothing later on the line can
// take it back.
void setFlag(Options& o, std::string_view name)
{
    if (name == "invert") o.invert = true;
    if (name == "auto-thresholds") o.autoThresholds = true;
    if (name == "list") o.list = true;
    if (name == "print") o.print = true;
    if (name == "help") o.help = true;
    if (name == "version") o.version = true;
}

// Rules that involve more than one option or the inputs, run once everything is parsed. The first
// broken rule decides the message.
void checkCombinations(const Options& o)
{
    // Help and version need no input file, so they pass before the rules below. A malformed or
    // unknown option has already thrown by then, even beside --help.
    if (o.help || o.version) return;
    if (std::find(o.inputs.begin(), o.inputs.end(), "") != o.inputs.end())
        throw UsageError("\"\" is no input file name");
    // Decoding names its file in the option itself, so this branch must return before the test for
    // a missing input.
    if (o.decode) {
        if (!o.inputs.empty()) throw UsageError("--decode reads one include file and takes no other input");
        // Dither, frame and format are compared by value, not by whether they were given:
        // "--dither none" or "--format c" beside --decode passes.
        if (o.output || o.outputDir || o.entry || o.list || o.thresholds || o.autoThresholds ||
            o.dither != Dither::None || o.invert || o.frame != kWindowFrame || o.cType || o.name || o.binary)
            throw UsageError("--decode takes only -p, -b, -j and --bit-order");
        return;
    }
    if (o.inputs.empty()) throw UsageError("no input file");
    if (o.output && o.outputDir) throw UsageError("-o and -d cannot be used together");
    if (o.output && o.inputs.size() > 1) throw UsageError("-o takes one input only; use -d for several");
    if (o.bmp && o.inputs.size() > 1) throw UsageError("-b takes one input only");
    if (o.thresholds && o.autoThresholds)
        throw UsageError("-t and --auto-thresholds cannot be used together");
    if (o.name && o.inputs.size() > 1) throw UsageError("--name takes one input only");
    // The converter reads a file as an icon file by its name, so that decides
    // here too; among icon files a picture only gets a note (convert.cpp).
    if (o.entry && std::none_of(o.inputs.begin(), o.inputs.end(),
                                [](const std::string& input) { return isIconPath(input); }))
        throw UsageError(
            "-e: no input is an icon file (a name ending in .ico), so there is no entry to pick");
    if (o.binary && (o.cType || o.name)) throw UsageError("--ctype and --name are for --format c only");
    // Width and height are stored in one byte each, so 255 is the largest side. The frame is what
    // counts, before a picture is read: 256x100 is refused whatever would be fitted into it.
    if (o.binary && (o.frame.width > 255 || o.frame.height > 255)) {
        throw UsageError("--format bin holds sides up to 255, --frame " + std::to_string(o.frame.width) +
                         "x" + std::to_string(o.frame.height) + " allows more");
    }
}

}  // namespace

// Takes exactly three numbers separated by commas. "191,127,63" leaves "127,63", then "63", then
// nothing.
Thresholds parseThresholds(const std::string& text)
{
    int values[3] = {};
    std::string_view rest = text;
    for (int i = 0; i < 3; ++i) {
        // The last number takes all that is left, so a fourth one fails: "63,5" is no integer.
        // With too few, as in "191,127", the second search finds no comma and v stays empty.
        const std::size_t comma = i < 2 ? rest.find(',') : rest.size();
        std::optional<int> v;
        if (comma != std::string_view::npos) v = parseInt(rest.substr(0, comma), 0, 255);
        if (!v) throw UsageError("-t: \"" + text + "\" are no thresholds A,B,C of integers 0..255");
        values[i] = *v;
        // The last round has no comma to skip, and removing size + 1 characters would run past the
        // end of the view.
        rest.remove_prefix(comma == rest.size() ? comma : comma + 1);
    }
    // A bar at position p has the threshold 255 - p.
    return Thresholds{values[0], values[1], values[2]};
}

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an input, not an option. An empty argument also lands here, and
        // checkCombinations refuses it later unless help or version was asked for.
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Advances the outer index, so the loop does not see the value again as an argument. The
        // next argument is taken whatever it looks like: "-o -p" names the output "-p".
        auto nextValue = [&](std::string_view shown) -> std::string {
            if (i + 1 >= args.size()) throw UsageError(std::string(shown) + " needs a value");
            return args[++i];
        };
        if (arg.starts_with("--")) {
            std::string_view body = std::string_view(arg).substr(2);
            // Only the first "=" separates, so a value may contain more of them. "--frame=64x32"
            // has eq 5, the name "frame" and the value from position 6. Without "=", substr takes
            // the whole body as the name. Names must match in full; abbreviations are unknown
            // options.
            const std::size_t eq = body.find('=');
            const std::string_view name = body.substr(0, eq);
            bool known = false;
            for (const auto& v : kValueOptions) {
                if (v.longName != name) continue;
                known = true;
                setValue(o, name,
                         eq == std::string_view::npos ? nextValue(arg) : std::string(body.substr(eq + 1)));
            }
            for (const auto& f : kFlagOptions) {
                if (f.longName != name) continue;
                if (eq != std::string_view::npos)
                    throw UsageError("--" + std::string(name) + " takes no value");
                known = true;
                setFlag(o, name);
            }
            if (!known) throw UsageError("unknown option --" + std::string(name));
            continue;
        }
        // Short options may be grouped (-lp) and take their value attached or next (-j4, -j 4).
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const char c = arg[k];
            const std::string shown = std::string("-") + c;
            bool known = false;
            for (const auto& v : kValueOptions) {
                if (v.shortName != c || c == '\0') continue;
                known = true;
                // The rest of the group is the value: "-lt191,127,63" sets list, then hands
                // "191,127,63" to thresholds. An "=" is not skipped here, so "-j=4" passes "=4"
                // and is refused.
                setValue(o, v.longName, k + 1 < arg.size() ? arg.substr(k + 1) : nextValue(shown));
                // Ends the group, so that the characters of the value are not read as options. c
                // still holds the option's letter for the rest of this round.
                k = arg.size();
            }
            for (const auto& f : kFlagOptions) {
                if (f.shortName != c) continue;
                known = true;
                setFlag(o, f.longName);
            }
            if (!known) throw UsageError("unknown option " + shown);
        }
    }
    checkCombinations(o);
    return o;
}
