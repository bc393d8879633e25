#pragma once
// Everything a user may choose about one conversion, held once: the command
// line fills it from its options, the pipeline and the writers take it. The
// defaults are the window's. The writers' part (pixel layout, C type) is an
// output/ type, since the writers see nothing of convert/.

#include <optional>

#include "convert/dither.h"
#include "convert/grey.h"
#include "input/fit.h"
#include "output/include_writer.h"
#include "output/output_format.h"

struct ConversionSettings {
    std::optional<int> entry;      // of an icon file; none means the last, as the window takes
    FitSize frame = kWindowFrame;  // the frame the picture is fitted into
    Thresholds thresholds;
    bool autoThresholds = false;  // take autoThresholds() of the fitted picture instead
    Dither dither = Dither::None;
    bool invert = false;  // mirror the levels after the conversion
    OutputFormat format = OutputFormat::CInclude;
    IncludeLayout layout;  // pixel layout (codes, bits a pixel, planes, ...) and C type of the written file
};
