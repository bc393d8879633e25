#pragma once
// The pictures the tests encode into files: RGBA with 16-bit samples, so that
// 16-bit formats carry real low bytes; 8-bit writers take the high byte.

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "support/bytes.h"

namespace testpics {

struct TestImage {
    int width = 0;
    int height = 0;
    // Red, green, blue, alpha per pixel, rows top to bottom, 0..65535.
    std::vector<std::uint16_t> rgba;

    std::uint16_t sample(int x, int y, int channel) const
    {
        return rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                        4 +
                    static_cast<std::size_t>(channel)];
    }
    std::uint8_t sample8(int x, int y, int channel) const
    {
        return static_cast<std::uint8_t>(sample(x, y, channel) >> 8);
    }
};

// A picture from 8-bit red, green, blue, alpha per pixel (scaled to 16 bits by 257).
inline TestImage imageFromRgba8(int width, int height, const std::vector<std::array<int, 4>>& pixels)
{
    TestImage image{width, height, {}};
    for (const auto& p : pixels)
        for (const int v : p) image.rgba.push_back(static_cast<std::uint16_t>(v * 257));
    return image;
}

// Opaque grey pixels of the given brightnesses (0..255), rows of `width`.
inline TestImage greyImage(int width, const std::vector<int>& brightnesses)
{
    TestImage image{width, static_cast<int>(brightnesses.size()) / width, {}};
    for (const int v : brightnesses) {
        for (int c = 0; c < 3; ++c) image.rgba.push_back(static_cast<std::uint16_t>(v * 257));
        image.rgba.push_back(0xFFFF);
    }
    return image;
}

// 3 x 2, opaque: red, green, blue; (10, 20, 30), white, black. Each channel
// tells whether red and blue were swapped, and rows whether they were flipped.
inline TestImage sixColours()
{
    return imageFromRgba8(3, 2,
                          {{255, 0, 0, 255},
                           {0, 255, 0, 255},
                           {0, 0, 255, 255},
                           {10, 20, 30, 255},
                           {255, 255, 255, 255},
                           {0, 0, 0, 255}});
}

// Noise from a fixed seed; with `alpha`, about a quarter of the pixels are
// partly or wholly transparent, the rest opaque.
inline TestImage noiseImage(int width, int height, unsigned seed, bool alpha = false)
{
    TestImage image{width, height, {}};
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<std::uint16_t>(random());
        const auto a = static_cast<std::uint16_t>(random());
        image.rgba[i + 3] = alpha && a < 0x4000 ? static_cast<std::uint16_t>(a * 4) : 0xFFFF;
    }
    return image;
}

// Smooth colour ramps (what photographs look like to a lossy codec).
inline TestImage gradientImage(int width, int height)
{
    TestImage image{width, height, {}};
    image.rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.rgba.push_back(static_cast<std::uint16_t>(x * 65535 / std::max(1, width - 1)));
            image.rgba.push_back(static_cast<std::uint16_t>(y * 65535 / std::max(1, height - 1)));
            image.rgba.push_back(
                static_cast<std::uint16_t>((x + y) * 65535 / std::max(1, width + height - 2)));
            image.rgba.push_back(0xFFFF);
        }
    }
    return image;
}

}  // namespace testpics
