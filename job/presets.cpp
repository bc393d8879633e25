#include "job/presets.h"

#include <algorithm>

namespace {

// Each layout as its driver reads the picture buffer (see the README's table).
// Rows (or pages) start on a new byte in every driver; a side above 255 takes two size bytes.
constexpr FitSize k400x300{400, 300};
constexpr FitSize k800x480{800, 480};
constexpr FitSize k128x128{128, 128};
constexpr FitSize k256x64{256, 64};
constexpr FitSize k160x104{160, 104};

constexpr Preset kPresets[] = {
    {"epd-2bit", "4.2\" four-grey e-paper, 2-bit buffer (2.7\" 176x264 with --frame)",
     "waveshareteam/e-Paper: RaspberryPi_JetsonNano/c/lib/GUI/GUI_Paint.c, "
     "RaspberryPi_JetsonNano/c/lib/e-Paper/EPD_4in2.c",
     k400x300, OutputFormat::CInclude,
     PixelLayout{.codes = {3, 2, 1, 0},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"epd-4gray-planes", "4.2\" e-paper controller with two frame memories (0x10 low bits, 0x13 high)",
     "waveshareteam/e-Paper: RaspberryPi_JetsonNano/c/lib/e-Paper/EPD_4in2.c; ZinggJM/GxEPD2_4G: "
     "src/epd/GxEPD2_420.cpp",
     k400x300, OutputFormat::CInclude,
     PixelLayout{.codes = {3, 1, 2, 0},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 2,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"epd-4gray-planes-ssd1677", "4.26\" e-paper, SSD1677 (0x24 low bits, 0x26 high)",
     "waveshareteam/e-Paper: RaspberryPi_JetsonNano/c/lib/e-Paper/EPD_4in26.c", k800x480,
     OutputFormat::CInclude,
     PixelLayout{.codes = {0, 1, 2, 3},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 2,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"ssd1327", "128x128 16-grey OLED, SSD1327",
     "adafruit/Adafruit_SSD1327: Adafruit_SSD1327.cpp; adafruit/Adafruit-GFX-Library: Adafruit_GrayOLED.cpp",
     k128x128, OutputFormat::CInclude,
     PixelLayout{.codes = {15, 10, 5, 0},
                 .bpp = 4,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 1}},
    {"ssd1322", "256x64 16-grey OLED, SSD1322",
     "adafruit/Adafruit_SSD1327: Adafruit_SSD1322.cpp; adafruit/Adafruit-GFX-Library: Adafruit_GrayOLED.cpp",
     k256x64, OutputFormat::CInclude,
     PixelLayout{.codes = {15, 10, 5, 0},
                 .bpp = 4,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"uc1610", "160x104 four-grey LCD, UC1610, vertical bytes of 4 pixels",
     "olikraus/u8glib: csrc/u8g_pb8v2.c, csrc/u8g_dev_uc1610_dogxl160.c", k160x104, OutputFormat::CInclude,
     PixelLayout{.codes = {0, 1, 2, 3},
                 .bpp = 2,
                 .bitOrder = BitOrder::Lsb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Pages,
                 .sizeBytes = 1}},
    {"png-2bit", "800x480 e-paper service that takes a 2-bit grey PNG",
     "usetrmnl/trmnl-firmware: src/png_render.cpp, src/display.cpp", k800x480, OutputFormat::Png,
     PixelLayout{.codes = {3, 2, 1, 0},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 1}},
};

}  // namespace

std::span<const Preset> presets()
{
    return kPresets;
}

const Preset* presetByName(std::string_view name)
{
    for (const Preset& preset : kPresets) {
        if (preset.name == name) return &preset;
    }
    return nullptr;
}

std::string presetListText()
{
    std::string out;
    for (const Preset& p : kPresets) {
        std::string name(p.name);
        name.resize(std::max<std::size_t>(name.size() + 2, 26), ' ');
        out += name;
        out += p.panel;
        out += "\n";
        out += std::string(26, ' ') + "--frame " + std::to_string(p.frame.width) + "x" +
               std::to_string(p.frame.height) + " --format " + std::string(outputFormatInfo(p.format).name) +
               ": " + layoutDescription(p.layout) + "\n";
        out += std::string(26, ' ') + "from " + std::string(p.source) + "\n";
    }
    return out;
}
