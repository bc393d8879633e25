#pragma once
// The command line of dorvi-convert, parsed and checked for consistency before
// any file is touched.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "convert/dither.h"
#include "convert/grey.h"
#include "input/fit.h"
#include "output/include_format.h"

// Wrong usage: exit status 2 and a hint to --help.
class UsageError : public Error {
public:
    using Error::Error;
};

struct Options {
    std::vector<std::string> inputs;
    std::optional<std::string> output;     // -o; "-" is standard output
    std::optional<std::string> outputDir;  // -d
    std::optional<std::string> bmp;        // -b
    std::optional<std::string> decode;     // --decode
    std::optional<int> entry;              // -e; none means the last entry, as the window does
    std::optional<Thresholds> thresholds;  // -t; none means the window's start
    bool autoThresholds = false;           // --auto-thresholds
    Dither dither = Dither::None;          // --dither
    bool invert = false;                   // --invert
    FitSize frame = kWindowFrame;          // --frame
    BitOrder bitOrder = BitOrder::Lsb;     // --bit-order
    std::optional<std::string> cType;      // --ctype; checked by isSafeCType
    std::optional<std::string> name;       // --name, before safeArrayName
    bool binary = false;                   // --format bin
    int jobs = 0;                          // -j; 0 means one per processor
    bool list = false;
    bool print = false;
    bool help = false;
    bool version = false;
};

// Throws UsageError for unknown options, missing or bad values and option
// combinations that make no sense.
Options parseOptions(const std::vector<std::string>& args);

// "191,127,63" -> positions 64, 128, 192; throws UsageError.
Thresholds parseThresholds(const std::string& text);

extern const char* const kHelpText;
