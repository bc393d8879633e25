#pragma once
// One planned request run into bytes in memory, with the messages that
// dorvi-convert prints for it: the command line then writes the files, the
// page hands the bytes to the browser. Both say the same for the same words.

#include <functional>
#include <optional>
#include <string>

#include "common/grey_levels.h"
#include "common/picture.h"
#include "job/conversion_settings.h"

struct ConvertRequest {
    std::string input;
    std::string outputPath;  // "-" is standard output
    std::string arrayName;   // from outputPath, or from BaseName.inc for "-"
    std::optional<std::string> bmpPath;
    ConversionSettings settings;
    bool print = false;
    bool printHeader = false;    // name the input above its drawing (several inputs)
    bool severalInputs = false;  // name the input before the thresholds --auto-thresholds took
};

// What one input produced; printed by the caller in input order, so output of
// parallel conversions never interleaves.
struct ConvertResult {
    bool ok = true;
    std::string out;  // for standard output
    std::string err;  // for standard error, complete lines
    // A step failed for want of memory or file descriptors, which a run with
    // fewer jobs at once may have: the batch tries it again alone.
    bool shortage = false;
};

// A request converted in memory. `report` holds what is said before any file
// is written (a note on -e, the failure of the conversion, the thresholds
// that --auto-thresholds took, the failure to make the output's bytes).
struct JobResult {
    ConvertResult report;
    std::optional<GreyPicture> grey;  // none when the conversion failed
    std::optional<Levels>
        levels;  // the thresholds it took (the picture's own with --auto-thresholds) and greys
    std::optional<Offset> placed;       // on a canvas: where the picture's top-left corner stands
    std::optional<std::string> output;  // the bytes of the output file, when they could be made
};

// The fitted picture of a request; the page keeps its own between calls.
using FittedSource = std::function<const Picture&(const ConvertRequest&)>;

// Converts `request` into its grey picture and the output's bytes; never
// throws. `fitted` gives the fitted picture, by default the pipeline's
// loadFittedPicture.
JobResult runJob(const ConvertRequest& request, const FittedSource& fitted = {});

// Throws when `grey`, the `what` ("fitted picture", "picture of the include
// file"), has no pixels to save as a BMP file: a file of no bytes would pass
// for one.
void checkBmpPicture(const GreyPicture& grey, const char* what);

// Runs `step` and turns any failure into an error line naming `path` in
// `result`; false when it failed.
bool attempt(ConvertResult& result, const std::string& path, const std::function<void()>& step);

// `text` with control characters written as \n, \r, \t or \xHH, so that a
// file name cannot split or forge a line of the messages.
std::string escapeControls(const std::string& text);

// "dorvi-convert: PATH: MESSAGE." with the window's full-stop rule and
// control characters escaped.
std::string errorLine(const std::string& path, const std::string& message);

// "dorvi-convert: MESSAGE." for wrong usage, without the command line's hint
// to --help.
std::string usageLine(const std::string& message);
