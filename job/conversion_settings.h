#pragma once
// Everything a user may choose about one conversion, held once: the command
// line and the page fill it from the same words, the pipeline takes its
// picture part and the writers the rest.

#include "convert/picture_settings.h"
#include "output/include_writer.h"
#include "output/output_format.h"

struct Preset;

struct ConversionSettings : PictureSettings {
    OutputFormat format = OutputFormat::CInclude;
    IncludeLayout layout;  // pixel layout (codes, bits a pixel, planes, ...) and C type of the written file
    const Preset* preset = nullptr;  // the last --preset, whose notes on the output are said
};
