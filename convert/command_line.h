#pragma once
// The command line of dorvi-convert, parsed and checked for consistency before
// any file is touched. It lives in the core because the web page takes its
// settings in the same words and must refuse what the command line refuses.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "convert/conversion_settings.h"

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
    std::optional<std::string> name;       // --name, before safeArrayName
    ConversionSettings settings;   // -e, -t, --dither, --frame, --format, ...; --ctype checked by isSafeCType
    bool thresholdsGiven = false;  // -t; else the window's start
    bool cTypeGiven = false;       // --ctype
    int jobs = 0;                  // -j; 0 means one per processor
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

// The text of --help, made from the option table.
const std::string& helpText();
