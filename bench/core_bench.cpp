// Core operations at the sizes the window and the command line meet: the grey
// conversion of a full frame, the fitting draw from a 24-megapixel photo and
// from a frame-sized picture, one 255 x 255 32-bit icon entry, the include
// text of a full frame and of the largest, the packing of every pixel layout
// and the 2-bit PNG; and a 24-megapixel JPEG, PNG and uncompressed TIFF
// into the frame, by the window's two steps and by the command line's
// pipeline. Inputs are made here with a fixed seed.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/picture.h"
#include "convert/dither.h"
#include "convert/grey.h"
#include "convert/pipeline.h"
#include "input/decode.h"
#include "input/fit.h"
#include "input/icon_reader.h"
#include "output/include_writer.h"
#include "output/pixel_layout.h"
#include "output/png_writer.h"
#include "support/icon_builder.h"
#include "support/jpeg_file.h"
#include "support/png_file.h"
#include "support/temp_files.h"
#include "support/tiff_file.h"

namespace {

Picture noisePicture(int width, int height, std::uint32_t seed)
{
    Picture p(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        TColor* row = p.row(y);
        for (int x = 0; x < width; ++x) row[x] = random() & 0x00FFFFFFu;
    }
    return p;
}

// One 32-bit bitmap entry of side x side: colours of noise, and an AND mask
// with every eighth pixel set.
std::vector<std::uint8_t> iconFile(int side)
{
    icon_builder::BitmapData entry(side, side, 32);
    std::mt19937 random(8);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto noise = static_cast<std::uint32_t>(random());
            entry.colour(x, y, static_cast<std::uint8_t>(noise), static_cast<std::uint8_t>(noise >> 8),
                         static_cast<std::uint8_t>(noise >> 16), static_cast<std::uint8_t>(noise >> 24));
            if (x % 8 == 7) entry.transparent(x, y);
        }
    }
    return icon_builder::IconFile().add(icon_builder::bitmapEntry(entry)).bytes();
}

void BM_GreyConvert_128x160(benchmark::State& state)
{
    const Picture fit = noisePicture(kFrameWidth, kFrameHeight, 1);
    const Thresholds thresholds;
    GreyPicture grey;
    for (auto _ : state) {
        quantizeToGrey(fit, grey, thresholds);
        benchmark::DoNotOptimize(grey.row(0));
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_GreyConvert_128x160);

// dorvi-convert --dither on a full frame and on the largest --frame.
void BM_Dither(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(1));
    const Picture fit = side == 0 ? noisePicture(kFrameWidth, kFrameHeight, 1) : noisePicture(side, side, 1);
    const auto method = static_cast<Dither>(state.range(0));
    GreyPicture grey;
    for (auto _ : state) {
        ditherToGrey(fit, grey, Thresholds{}, method);
        benchmark::DoNotOptimize(grey.row(0));
    }
    state.SetItemsProcessed(state.iterations() * fit.width() * fit.height());
}
BENCHMARK(BM_Dither)
    ->Args({static_cast<int>(Dither::FloydSteinberg), 0})
    ->Args({static_cast<int>(Dither::Atkinson), 0})
    ->Args({static_cast<int>(Dither::Bayer8), 0})
    ->Args({static_cast<int>(Dither::FloydSteinberg), 4096})
    ->ArgNames({"method", "side"})
    ->Unit(benchmark::kMicrosecond);

// The grey conversion and each dithering method without a tone (tone 0) and
// with one (tone 1: --level 20,235,1.4 --contrast 20, which builds its table
// of 256 brightnesses, gamma and all, in each call), on a full frame and on
// the largest --frame: the tone must cost no more than a look-up a pixel.
void BM_Tone(benchmark::State& state)
{
    const auto method = static_cast<Dither>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    const Picture fit = side == 0 ? noisePicture(kFrameWidth, kFrameHeight, 1) : noisePicture(side, side, 1);
    Tone tone;
    if (state.range(2) != 0) {
        tone.level = LevelRange{20, 235, 1.4};
        tone.contrast = 20;
    }
    GreyPicture grey;
    for (auto _ : state) {
        ditherToGrey(fit, grey, Thresholds{}, method, tone);
        benchmark::DoNotOptimize(grey.row(0));
    }
    state.SetItemsProcessed(state.iterations() * fit.width() * fit.height());
}
BENCHMARK(BM_Tone)
    ->ArgsProduct({{static_cast<int>(Dither::None), static_cast<int>(Dither::FloydSteinberg),
                    static_cast<int>(Dither::Atkinson), static_cast<int>(Dither::Bayer4),
                    static_cast<int>(Dither::Bayer8)},
                   {0, 4096},
                   {0, 1}})
    ->ArgNames({"method", "side", "tone"})
    ->Unit(benchmark::kMicrosecond);

// The grey conversion and dithering onto two, four and sixteen levels
// (count), on a full frame and on the largest --frame: more levels cost a
// longer threshold table at most.
void BM_Levels(benchmark::State& state)
{
    const auto method = static_cast<Dither>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    const Picture fit = side == 0 ? noisePicture(kFrameWidth, kFrameHeight, 1) : noisePicture(side, side, 1);
    const Levels levels = evenLevels(static_cast<int>(state.range(2)));
    GreyPicture grey;
    for (auto _ : state) {
        ditherToLevels(fit, grey, levels, method);
        benchmark::DoNotOptimize(grey.row(0));
    }
    state.SetItemsProcessed(state.iterations() * fit.width() * fit.height());
}
BENCHMARK(BM_Levels)
    ->ArgsProduct({{static_cast<int>(Dither::None), static_cast<int>(Dither::FloydSteinberg),
                    static_cast<int>(Dither::Bayer8)},
                   {0, 4096},
                   {2, 4, 16}})
    ->ArgNames({"method", "side", "count"})
    ->Unit(benchmark::kMicrosecond);

// The draw only: the 24-megapixel source is made once, outside the timing.
void BM_FitPicture(benchmark::State& state)
{
    const Picture src = noisePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 2);
    Picture fit;
    for (auto _ : state) {
        FitPicture(src, fit);
        benchmark::DoNotOptimize(fit.row(0));
    }
    state.SetItemsProcessed(state.iterations() * fit.width() * fit.height());
}
BENCHMARK(BM_FitPicture)->Args({6000, 4000})->Args({128, 160})->ArgNames({"w", "h"});

void BM_IconEntry_255x255x32(benchmark::State& state)
{
    IconReader reader;
    if (reader.readBytes(iconFile(255)) != IconReader::ReadResult::Read) {
        state.SkipWithError("icon not read");
        return;
    }
    Picture entry;
    for (auto _ : state) {
        reader.decodeEntry(0, entry);
        benchmark::DoNotOptimize(entry.row(0));
    }
    state.SetItemsProcessed(state.iterations() * 255 * 255);
}
BENCHMARK(BM_IconEntry_255x255x32);

void BM_IncludeText_128x160(benchmark::State& state)
{
    GreyPicture grey;
    quantizeToGrey(noisePicture(kFrameWidth, kFrameHeight, 3), grey, Thresholds{});
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = includeText(grey, "/home/user/pictures/photo.jpg", "photo");
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_IncludeText_128x160);

// A grey picture of random levels, w x h.
GreyPicture noiseLevels(int width, int height)
{
    GreyPicture grey(width, height);
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = grey.row(y);
        for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(random() & 3u);
    }
    return grey;
}

// The include text of the largest frame, which takes 16-bit sizes.
void BM_IncludeText_4096x4096(benchmark::State& state)
{
    const GreyPicture grey = noiseLevels(4096, 4096);
    PixelLayout sixteenBitSizes;
    sixteenBitSizes.sizeBytes = 2;
    const IncludeLayout layout(sixteenBitSizes);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = includeText(grey, "/home/user/pictures/photo.jpg", "photo", layout);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_IncludeText_4096x4096)->Unit(benchmark::kMillisecond);

// The window's packing as it was before the layouts: one pass, four codes a
// byte appended as they fill. Kept as the yardstick the layouts are held to
// (each under twice its time on the same picture).
std::string referencePacking(const GreyPicture& grey)
{
    std::string bytes;
    bytes.reserve((static_cast<std::size_t>(grey.width()) * static_cast<std::size_t>(grey.height()) + 3) / 4);
    unsigned packed = 0;
    unsigned count = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width(); ++x) {
            packed |= static_cast<unsigned>(kGreyLevels[row[x]].code) << (2 * count);
            if (++count == 4) {
                bytes += static_cast<char>(packed);
                packed = 0;
                count = 0;
            }
        }
    }
    if (count > 0) bytes += static_cast<char>(packed);
    return bytes;
}

void BM_PackReference(benchmark::State& state)
{
    const GreyPicture grey = noiseLevels(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const std::string bytes = referencePacking(grey);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_PackReference)->Args({128, 160})->Args({4096, 4096})->ArgNames({"w", "h"});

// One row per layout kind: the packer every format uses.
void BM_Pack(benchmark::State& state, PixelLayout layout)
{
    const GreyPicture grey = noiseLevels(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const std::string bytes = packedBytes(grey, layout);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
#define DORVI_PACK_ROW(name, layout) \
    BENCHMARK_CAPTURE(BM_Pack, name, layout)->Args({128, 160})->Args({4096, 4096})->ArgNames({"w", "h"})
DORVI_PACK_ROW(Window, kWindowLayout);
DORVI_PACK_ROW(Codes, (PixelLayout{.codes = {3, 1, 2, 0},
                                   .bpp = 2,
                                   .bitOrder = BitOrder::Lsb,
                                   .rowAlign = 1,
                                   .planes = 1,
                                   .scan = Scan::Rows}));
DORVI_PACK_ROW(MsbRowsByteAligned, (PixelLayout{.codes = {3, 2, 1, 0},
                                                .bpp = 2,
                                                .bitOrder = BitOrder::Msb,
                                                .rowAlign = 8,
                                                .planes = 1,
                                                .scan = Scan::Rows}));
DORVI_PACK_ROW(Rows32BitAligned, (PixelLayout{.codes = {0, 1, 2, 3},
                                              .bpp = 2,
                                              .bitOrder = BitOrder::Lsb,
                                              .rowAlign = 32,
                                              .planes = 1,
                                              .scan = Scan::Rows}));
DORVI_PACK_ROW(Planes, (PixelLayout{.codes = {3, 1, 2, 0},
                                    .bpp = 2,
                                    .bitOrder = BitOrder::Msb,
                                    .rowAlign = 8,
                                    .planes = 2,
                                    .scan = Scan::Rows}));
DORVI_PACK_ROW(Nibbles, (PixelLayout{.codes = {15, 10, 5, 0},
                                     .bpp = 4,
                                     .bitOrder = BitOrder::Msb,
                                     .rowAlign = 8,
                                     .planes = 1,
                                     .scan = Scan::Rows}));
DORVI_PACK_ROW(Bytes, (PixelLayout{.codes = {255, 170, 85, 0},
                                   .bpp = 8,
                                   .bitOrder = BitOrder::Lsb,
                                   .rowAlign = 1,
                                   .planes = 1,
                                   .scan = Scan::Rows}));
DORVI_PACK_ROW(Columns, (PixelLayout{.codes = {0, 1, 2, 3},
                                     .bpp = 2,
                                     .bitOrder = BitOrder::Lsb,
                                     .rowAlign = 1,
                                     .planes = 1,
                                     .scan = Scan::Columns}));
DORVI_PACK_ROW(ColumnsByteAligned, (PixelLayout{.codes = {0, 1, 2, 3},
                                                .bpp = 2,
                                                .bitOrder = BitOrder::Lsb,
                                                .rowAlign = 8,
                                                .planes = 1,
                                                .scan = Scan::Columns}));
DORVI_PACK_ROW(Pages, (PixelLayout{.codes = {0, 1, 2, 3},
                                   .bpp = 2,
                                   .bitOrder = BitOrder::Lsb,
                                   .rowAlign = 8,
                                   .planes = 1,
                                   .scan = Scan::Pages}));
DORVI_PACK_ROW(PagesOfPlanes, (PixelLayout{.codes = {0, 1, 2, 3},
                                           .bpp = 2,
                                           .bitOrder = BitOrder::Lsb,
                                           .rowAlign = 8,
                                           .planes = 2,
                                           .scan = Scan::Pages}));
// Two levels a bit each (the noise's levels 2 and 3 take the codes of 0 and 1), and sixteen in nibbles.
DORVI_PACK_ROW(OneBitRows, (PixelLayout{.codes = {1, 0, 1, 0},
                                        .bpp = 1,
                                        .bitOrder = BitOrder::Msb,
                                        .rowAlign = 8,
                                        .planes = 1,
                                        .scan = Scan::Rows,
                                        .levels = 2}));
DORVI_PACK_ROW(OneBitPages, (PixelLayout{.codes = {1, 0, 1, 0},
                                         .bpp = 1,
                                         .bitOrder = BitOrder::Lsb,
                                         .rowAlign = 8,
                                         .planes = 1,
                                         .scan = Scan::Pages,
                                         .levels = 2}));
DORVI_PACK_ROW(SixteenNibbles, (PixelLayout{.codes = greyValueCodes(4, 16),
                                            .bpp = 4,
                                            .bitOrder = BitOrder::Msb,
                                            .rowAlign = 8,
                                            .planes = 1,
                                            .scan = Scan::Rows,
                                            .levels = 16}));
#undef DORVI_PACK_ROW

// The 2-bit PNG: the packing plus libpng's filtering and zlib.
void BM_Png(benchmark::State& state)
{
    const GreyPicture grey = noiseLevels(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const PixelLayout layout = PixelLayout{.codes = {3, 2, 1, 0},
                                           .bpp = 2,
                                           .bitOrder = BitOrder::Msb,
                                           .rowAlign = 8,
                                           .planes = 1,
                                           .scan = Scan::Rows};
    for (auto _ : state) {
        const std::string bytes = pngBytes(grey, layout);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_Png)->Args({128, 160})->Args({4096, 4096})->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);

// A 6000 x 4000 photo (smooth gradients under a fine texture) in each format
// the command line is measured on, written once per run into a folder that
// goes with the process.
const std::string& photo(const std::string& format)
{
    static TempDir dir;
    static const testpics::TestImage image = [] {
        testpics::TestImage im{6000, 4000, {}};
        im.rgba.reserve(std::size_t{6000} * 4000 * 4);
        std::mt19937 random(5);
        for (int y = 0; y < im.height; ++y) {
            for (int x = 0; x < im.width; ++x) {
                const auto grain = static_cast<int>(random() % 24);
                for (int v :
                     {x * 200 / 6000 + grain, y * 200 / 4000 + grain, (x + y) * 200 / 10000 + grain, 255})
                    im.rgba.push_back(static_cast<std::uint16_t>(v * 257));
            }
        }
        return im;
    }();
    static std::map<std::string, std::string> paths;
    auto [it, fresh] = paths.try_emplace(format, dir.file("photo." + format));
    if (fresh) {
        testpics::Bytes bytes;
        if (format == "jpg") bytes = testpics::jpegFile(image, {});
        if (format == "png") {
            testpics::PngLayout layout;
            layout.colour = testpics::PngColour::Rgb;
            bytes = testpics::pngFile(image, layout);
        }
        if (format == "tif") bytes = testpics::tiffFile(image, {});
        std::ofstream(it->second, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return it->second;
}

// The window's two steps: the whole picture decoded, then fitted.
void BM_DecodeThenFit(benchmark::State& state, const char* format)
{
    const std::string& path = photo(format);
    Picture fit;
    for (auto _ : state) {
        FitPicture(DecodePictureFile(path), fit);
        benchmark::DoNotOptimize(fit.row(0));
    }
}
BENCHMARK_CAPTURE(BM_DecodeThenFit, Jpeg24MP, "jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThenFit, Png24MP, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThenFit, Tiff24MP, "tif")->Unit(benchmark::kMillisecond);

// The command line's pipeline: only the rows the draw takes are produced.
void BM_LoadFitted(benchmark::State& state, const char* format)
{
    const std::string& path = photo(format);
    for (auto _ : state) {
        const Picture fit = loadFittedPicture(path);
        benchmark::DoNotOptimize(fit.row(0));
    }
}
BENCHMARK_CAPTURE(BM_LoadFitted, Jpeg24MP, "jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFitted, Png24MP, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFitted, Tiff24MP, "tif")->Unit(benchmark::kMillisecond);

}  // namespace
