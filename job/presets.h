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

#include "input/fit.h"
#include "output/output_format.h"
#include "output/pixel_layout.h"

struct Preset {
    std::string_view name;
    std::string_view panel;   // what it is for, in a few words
    std::string_view source;  // the public driver files the layout comes from
    FitSize frame;
    OutputFormat format;
    PixelLayout layout;  // two size bytes where a side of the frame is above 255
};

std::span<const Preset> presets();

const Preset* presetByName(std::string_view name);

// The table that --preset list prints: one line a preset.
std::string presetListText();
