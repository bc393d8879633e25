#pragma once
// Named layouts of panels that people own, for dorvi-convert --preset: each
// sets the frame, the output format and the whole pixel layout as the panel's
// public driver source takes it. The README's preset table lists the same
// rows with their sources.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/grey_levels.h"

#include "input/fit.h"
#include "output/output_format.h"
#include "output/pixel_layout.h"

struct Preset {
    std::string_view name;
    std::string_view panel;   // what it is for, in a few words
    std::string_view source;  // the public driver files the layout comes from
    std::string_view call;    // the driver call that takes the bytes, and what the user adds
    FitSize frame;            // and the canvas: the output is the panel's whole buffer
    OutputFormat format;
    PixelLayout layout;  // two size bytes where a side of the frame is above 255
    // Notes on standard error about what the panel's firmware makes of the output.
    std::vector<std::string> (*notes)(const GreyPicture& grey, const std::string& bytes) = nullptr;
};

std::span<const Preset> presets();

const Preset* presetByName(std::string_view name);

// The table that --preset list prints: one line a preset.
std::string presetListText();
