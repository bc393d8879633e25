#include "compare/reference_cases.h"

#include <bit>
#include <cstdint>
#include <filesystem>

#include "core/temp_files.h"
#include "fuzz/hostile_files.h"

namespace reference {

namespace fs = std::filesystem;
using testpics::Bytes;

namespace {

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    if (at + 4 > b.size()) return 0;
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string testName(std::string name)
{
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) c = '_';
    return name;
}

Bytes fileBytes(const fs::path& path)
{
    const std::string s = readFile(path);
    return Bytes(s.begin(), s.end());
}

}  // namespace

void correctNarrowBmpChannels(const Bytes& bytes, Picture& qtPicture)
{
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return;
    const std::uint32_t headerSize = le32(bytes, 14);
    if (headerSize < 40) return;  // the OS/2 core header has no 16- or 32-bit layouts with masks
    const std::uint32_t bits = le32(bytes, 28) & 0xFFFFu;
    const std::uint32_t compression = le32(bytes, 30);
    std::uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    if (compression == 3 || compression == 6) {
        for (int i = 0; i < 3; ++i) masks[i] = le32(bytes, 54 + 4 * static_cast<std::size_t>(i));
    } else if (bits == 16) {
        masks[0] = 0x7C00u;
        masks[1] = 0x03E0u;
        masks[2] = 0x001Fu;
    } else {
        return;
    }
    if (bits != 16 && bits != 32) return;
    for (TColor& pixel : const_cast<std::vector<TColor>&>(qtPicture.pixels())) {
        TColor corrected = 0;
        for (int i = 0; i < 3; ++i) {
            const int width = std::popcount(masks[i]);
            std::uint32_t channel = (pixel >> (8 * i)) & 0xFFu;
            if (width > 0 && width < 8) {
                const std::uint32_t max = (1u << width) - 1;
                const std::uint32_t v = channel >> (8 - width);
                channel = (v * 255 + max / 2) / max;
            }
            corrected |= channel << (8 * i);
        }
        pixel = corrected;
    }
}

std::vector<Case> foundCases()
{
    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator(DORVI_SOURCE_DIR "/samples"))
        if (entry.path().extension() != ".ico")
            cases.push_back({testName("sample_" + entry.path().filename().string()), fileBytes(entry.path()), {}});
    for (const auto& entry : fs::directory_iterator(DORVI_SOURCE_DIR "/fuzz/corpus/decode"))
        cases.push_back({testName("corpus_" + entry.path().filename().string()), fileBytes(entry.path()),
                         correctNarrowBmpChannels});
    for (const hostile::NamedBytes& p : hostile::validPictures())
        cases.push_back({testName("hostile_" + p.name), p.bytes, {}});
    for (const hostile::NamedBytes& p : hostile::damagedPictures(60))
        cases.push_back({testName("hostile_" + p.name), p.bytes, correctNarrowBmpChannels});
    return cases;
}

}  // namespace reference

namespace reference {

std::vector<Case> generatedCases()
{
    std::vector<Case> cases;
    return cases;
}

}  // namespace reference
