/*
 * Keeps a constant table of panel layouts and serves it whole, by name or as printable text. Each
 * row ties a frame size, an output format and a pixel layout to the driver call that takes the
 * bytes, so these have to change together. A row may also carry a function that inspects the
 * picture and the finished file and returns notes for the user. Views and pointers handed out stay
 * valid, as the table lives as long as the program.
 */
#include "job/presets.h"

#include <algorithm>
#include <array>

namespace {

// Each layout as its driver reads the picture buffer (see the README's table).
// Rows (or pages) start on a new byte in every driver; a side above 255 takes
// two size bytes. `call` names the driver call that takes the bytes (after
// the size bytes: pic + 2, or pic + 4 with two size bytes) and what the user adds.
constexpr FitSize k400x300{400, 300};
// Split into two planes, a row takes 100 bytes in each, so a plane has 100 * 480 = 48,000 bytes,
// as the SSD1677 row's `call` says.
constexpr FitSize k800x480{800, 480};
// At 4 bits a pixel this is 64 * 128 = 8192 bytes, the length in the `memcpy`; the GFX row's byte
// a pixel makes it 16,384.
constexpr FitSize k128x128{128, 128};
// The width is one more than a size byte can hold, so both sides take two bytes and the data start
// at pic + 4.
constexpr FitSize k256x64{256, 64};
// 104 rows make 26 pages of 4, so the data take 26 * 160 = 4160 bytes.
constexpr FitSize k160x104{160, 104};
// 64 rows make 8 pages of 8, so the data take 8 * 128 = 1024 bytes.
constexpr FitSize k128x64{128, 64};

// The TRMNL firmware shows a PNG of two greys by its 1-bit path (all that is
// not black turns white), and the original device takes PNGs of 90,000
// bytes at most.
std::vector<std::string> trmnlNotes(const GreyPicture& grey, const std::string& bytes)
{
    std::array<bool, kMaxLevels> used{};
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width(); ++x) used[row[x]] = true;
    }
    std::vector<std::string> notes;
    // Counts the levels that occur in the picture, not those the layout offers: white and light
    // grey alone count two, and would come out all white.
    if (std::count(used.begin(), used.end(), true) <= 2)
        notes.emplace_back(
            "the picture holds two greys or fewer, which the firmware draws in black and white: everything "
            "not black as white");
    // Independent of the test above, so one picture can get both notes; exactly 90,000 bytes gets
    // none.
    if (bytes.size() > 90000)
        notes.push_back("the PNG file has " + std::to_string(bytes.size()) +
                        " bytes; the original TRMNL device takes 90,000 at most");
    return notes;
}

// The printed list follows this order, and names must differ because a lookup stops at the first
// match. `codes` runs from white to black: {3, 2, 1, 0} stores white as 3, {0, 1, 2, 3} as 0. Two
// planes split each code: in {3, 1, 2, 0} light grey is 1, so plane 0 gets a 1 and plane 1 a 0.
// `rowAlign` counts bits: 16 at 2 bits a pixel means groups of 8 pixels, which adds no padding at
// 400 wide (800 bits).
const Preset kPresets[] = {
    {"epd-2bit", "4.2\" four-grey e-paper, 2-bit buffer (2.7\" 176x264 with --frame)",
     "waveshareteam/e-Paper: RaspberryPi_JetsonNano/c/lib/GUI/GUI_Paint.c, "
     "RaspberryPi_JetsonNano/c/lib/e-Paper/EPD_4in2.c",
     "Paint_SetScale(4); Paint_DrawBitMap(pic + 4); EPD_4IN2_4GrayDisplay(image) (the Paint image of the "
     "panel's size)",
     k400x300, OutputFormat::CInclude,
     PixelLayout{.codes = {3, 2, 1, 0},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"gxepd2-4g", "4.2\" four-grey e-paper through GxEPD2_4G, rows of whole 8-pixel groups",
     "ZinggJM/GxEPD2_4G: src/epd/GxEPD2_420.cpp (writeImage_4G)",
     "display.writeImage_4G(pic + 4, 2, x, y, w, h); display.refresh()", k400x300, OutputFormat::CInclude,
     PixelLayout{.codes = {3, 2, 1, 0},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 16,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"epd-4gray-planes", "4.2\" e-paper controller with two frame memories (0x10 low bits, 0x13 high)",
     "waveshareteam/e-Paper: RaspberryPi_JetsonNano/c/lib/e-Paper/EPD_4in2.c (EPD_4IN2_4GrayDisplay); "
     "ZinggJM/GxEPD2_4G: src/epd/GxEPD2_420.cpp",
     "no call takes two planes: send command 0x10 and plane 0 (15,000 bytes from pic + 4), then 0x13 and "
     "plane 1 (the next 15,000), as EPD_4IN2_4GrayDisplay sends its own, and its 4-grey refresh",
     k400x300, OutputFormat::CInclude,
     PixelLayout{.codes = {3, 1, 2, 0},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 2,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"epd-4gray-planes-ssd1677", "4.26\" e-paper, SSD1677 (0x24 low bits, 0x26 high)",
     "waveshareteam/e-Paper: RaspberryPi_JetsonNano/c/lib/e-Paper/EPD_4in26.c (EPD_4in26_4GrayDisplay)",
     "no call takes two planes: send command 0x24 and plane 0 (48,000 bytes from pic + 4), then 0x26 and "
     "plane 1 (the next 48,000), as EPD_4in26_4GrayDisplay sends its own, and its 4-grey refresh",
     k800x480, OutputFormat::CInclude,
     PixelLayout{.codes = {0, 1, 2, 3},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 2,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"ssd1327", "128x128 16-grey OLED, SSD1327, its frame buffer",
     "adafruit/Adafruit_SSD1327: Adafruit_SSD1327.cpp; adafruit/Adafruit-GFX-Library: Adafruit_GrayOLED.cpp",
     "memcpy(display.getBuffer(), pic + 2, 8192); display.display()", k128x128, OutputFormat::CInclude,
     PixelLayout{.codes = {15, 10, 5, 0},
                 .bpp = 4,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 1}},
    {"ssd1327-gfx", "128x128 16-grey OLED, SSD1327, a byte a pixel for Adafruit GFX",
     "adafruit/Adafruit-GFX-Library: Adafruit_GFX.cpp (drawGrayscaleBitmap), Adafruit_GrayOLED.cpp; "
     "adafruit/Adafruit_SSD1327",
     "display.drawGrayscaleBitmap(x, y, pic + 2, w, h); display.display()", k128x128, OutputFormat::CInclude,
     PixelLayout{.codes = {15, 10, 5, 0},
                 .bpp = 8,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 1}},
    {"ssd1322", "256x64 16-grey OLED, SSD1322",
     "venice1200/SSD1322_for_Adafruit_GFX: SSD1322_for_Adafruit_GFX.cpp (draw4bppBitmap)",
     "display.draw4bppBitmap(pic + 4); display.display() (the whole 256x64 frame)", k256x64,
     OutputFormat::CInclude,
     PixelLayout{.codes = {15, 10, 5, 0},
                 .bpp = 4,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 2}},
    {"uc1610", "160x104 four-grey LCD, UC1610, vertical bytes of 4 pixels",
     "olikraus/u8glib: csrc/u8g_pb8v2.c, csrc/u8g_dev_uc1610_dogxl160.c",
     "the page buffer of u8g_pb8v2, page by page in the picture loop: 160 bytes a page of 4 rows from "
     "pic + 2",
     k160x104, OutputFormat::CInclude,
     PixelLayout{.codes = {0, 1, 2, 3},
                 .bpp = 2,
                 .bitOrder = BitOrder::Lsb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Pages,
                 .sizeBytes = 1}},
    // A set bit is a lit pixel: the picture's white.
    {"ssd1306", "128x64 black-and-white OLED, SSD1306 (128x32 with --frame), vertical bytes of 8 pixels",
     "adafruit/Adafruit_SSD1306: Adafruit_SSD1306.cpp (drawPixel, getBuffer)",
     "memcpy(display.getBuffer(), pic + 2, 1024); display.display() (512 bytes at 128x32)", k128x64,
     OutputFormat::CInclude,
     PixelLayout{.codes = {1, 0},
                 .bpp = 1,
                 .bitOrder = BitOrder::Lsb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Pages,
                 .sizeBytes = 1,
                 .levels = 2}},
    {"png-2bit", "800x480 e-paper service that takes a 2-bit grey PNG",
     "usetrmnl/trmnl-firmware: src/display.cpp (png_to_epd, png_draw)",
     "the PNG file as the service serves it; the firmware's png_to_epd draws it", k800x480, OutputFormat::Png,
     PixelLayout{.codes = {3, 2, 1, 0},
                 .bpp = 2,
                 .bitOrder = BitOrder::Msb,
                 .rowAlign = 8,
                 .planes = 1,
                 .scan = Scan::Rows,
                 .sizeBytes = 1},
     &trmnlNotes},
};

}  // namespace

std::span<const Preset> presets()
{
    return kPresets;
}

// Matches the whole name, case included. The result points into the table, or is null for an
// unknown name, so test it before use.
const Preset* presetByName(std::string_view name)
{
    // Taken by reference because its address is returned; the address of a copy would dangle once
    // the loop ends.
    for (const Preset& preset : kPresets) {
        if (preset.name == name) return &preset;
    }
    return nullptr;
}

// Writes four lines a preset: the name with the panel, then three lines indented to the column
// where the panel text starts.
std::string presetListText()
{
    std::string out;
    for (const Preset& p : kPresets) {
        std::string name(p.name);
        // Pads the name to 26 columns, with at least two blanks after it: ssd1327 (7 characters)
        // gets 19, and epd-4gray-planes-ssd1677 (24) gets just two. A longer name would push its
        // panel text out of the column.
        name.resize(std::max<std::size_t>(name.size() + 2, 26), ' ');
        out += name;
        out += p.panel;
        out += "\n";
        out += std::string(26, ' ') + "--frame " + std::to_string(p.frame.width) + "x" +
               std::to_string(p.frame.height) + " --format " + std::string(outputFormatInfo(p.format).name) +
               ": " + layoutDescription(p.layout) + "\n";
        out += std::string(26, ' ') + "from " + std::string(p.source) + "\n";
        out += std::string(26, ' ') + "call " + std::string(p.call) + "\n";
    }
    return out;
}
