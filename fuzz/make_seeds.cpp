// Writes the seed inputs of the fuzz corpora: small valid files of every kind
// each target reads, so that fuzzing starts from the paths that matter.
// Usage: fuzz_make_seeds CORPUS-FOLDER (the folder that holds one folder per target).

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/picture.h"
#include "output/include_writer.h"
#include "output/micropython_writer.h"
#include "output/pixel_layout.h"
#include "output/xbm_writer.h"
#include "support/bmp_file.h"
#include "support/deflate_stream.h"
#include "support/icon_builder.h"
#include "support/jpeg_file.h"
#include "support/png_file.h"
#include "support/tiff_file.h"
#include "support/webp_file.h"

namespace {

namespace fs = std::filesystem;
using icon_builder::Bytes;

// Puts one seed into a target's folder, making the folder first since a fresh corpus has none.
// Binary mode matters for the text seeds too: their line ends are CR LF already and must reach the
// file unchanged. Saving under a name already used replaces that seed, so names must differ within
// a folder.
void save(const fs::path& folder, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(folder);
    std::ofstream out(folder / ("seed-" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A w x h test picture with 16-bit RGBA samples: red grows along x, green along y, blue runs in
// diagonals that wrap at 256 (x + y = 7 gives 280, so 24). With `alpha` the opacity starts at 0 in
// the first column and rises by 60 a column, wrapping at the sixth (300 gives 44); otherwise it is
// 255 throughout. Multiplying by 257 spreads 0..255 exactly over 0..65535.
testpics::TestImage sample(int w, int h, bool alpha)
{
    testpics::TestImage image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int v : {x * 255 / w, y * 255 / h, (x + y) * 40 % 256, alpha ? (x * 60) % 256 : 255})
                image.rgba.push_back(static_cast<std::uint16_t>(v * 257));
    return image;
}

// Sets the two fields the seeds vary and leaves the rest of the layout at its defaults.
testpics::PngLayout pngLayout(testpics::PngColour colour, int depth)
{
    testpics::PngLayout layout;
    layout.colour = colour;
    layout.bitDepth = depth;
    return layout;
}

// The classic 1 x 1 transparent GIF, byte by byte.
Bytes tinyGif()
{
    return {'G',  'I',  'F',  '8',  '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, two-colour table
            0xFF, 0xFF, 0xFF, 0,    0,   0,                            // white, black
            0x21, 0xF9, 4,    1,    0,   0,   0, 0,        // graphic control: colour 0 transparent
            0x2C, 0,    0,    0,    0,   1,   0, 1, 0, 0,  // image descriptor
            2,    2,    0x44, 0x01, 0,                     // LZW data
            0x3B};
}

// One icon file with a single bitmap entry. Up to 8 bits a pixel is a palette index, above that a
// colour of its own, so the pixel loop and the palette step must split at the same depth.
Bytes iconSeed(int bits, int w, int h)
{
    icon_builder::BitmapData d(w, h, bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The remainder keeps the index inside the palette: at 1 bit the pixels alternate
            // between 0 and 1, at 4 bits they would wrap after 15.
            if (bits <= 8)
                d.pixel(x, y, static_cast<std::uint32_t>(x + y) % (1u << bits));
            else
                d.colour(x, y, static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 30), 0x80,
                         0xFF);
            // Every fifth diagonal, starting with pixel (0, 0), is made transparent, so each seed
            // holds both opaque and transparent pixels.
            if ((x + y) % 5 == 0) d.transparent(x, y);
        }
    // The whole palette is filled, including entries that no pixel uses. The casts wrap at 256:
    // entry 37 gets 37 * 7 = 259, stored as 3.
    if (bits <= 8)
        for (int k = 0; k < (1 << bits); ++k)
            d.palette(k, static_cast<std::uint8_t>(k * 3), static_cast<std::uint8_t>(k * 5),
                      static_cast<std::uint8_t>(k * 7));
    return icon_builder::IconFile().add(icon_builder::bitmapEntry(d)).bytes();
}

// A four-level picture in which any four neighbouring pixels of a row show all four levels: row 0
// runs 0, 3, 2, 1 and each row below is shifted by one level.
GreyPicture greyPicture(int w, int h)
{
    GreyPicture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.setLevel(x, y, static_cast<std::uint8_t>((x * 3 + y) % 4));
    return p;
}

// The characters alone, without a terminating zero, as the text would stand in a file.
Bytes textBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];

    const fs::path decode = corpus / "decode";
    using namespace testpics;
    save(decode, "png-rgb", pngFile(sample(5, 3, false), pngLayout(PngColour::Rgb, 8)));
    save(decode, "png-alpha", pngFile(sample(4, 4, true)));
    save(decode, "png-indexed", pngFile(sample(6, 2, false), pngLayout(PngColour::Palette, 8)));
    save(decode, "png-grey16", pngFile(sample(3, 3, false), pngLayout(PngColour::Grey, 16)));
    BmpLayout bmp;
    save(decode, "bmp-24", bmpFile(sample(5, 3, false), bmp));
    bmp.bitCount = 8;
    save(decode, "bmp-indexed", bmpFile(sample(7, 2, false), bmp));
    JpegLayout jpeg;
    jpeg.quality = 50;
    save(decode, "jpeg", jpegFile(sample(9, 7, false), jpeg));
    save(decode, "tiff", tiffFile(sample(4, 3, false)));
    TiffLayout tiffAlpha;
    tiffAlpha.alpha = TiffAlpha::Associated;
    save(decode, "tiff-alpha", tiffFile(sample(3, 2, true), tiffAlpha));
    save(decode, "gif", tinyGif());
    save(decode, "webp", webpFile(sample(6, 5, true)));

    // Deflate streams of every block kind, sound and refused, as PNG data and
    // for the inflaters alone: a first byte of 0 feeds a stream whole, 7 in pieces of 7.
    const fs::path inflate = corpus / "inflate";
    // Each stream is saved once inside a PNG for the decoders and twice for the inflate target.
    for (const HuffmanCodeCase& c : huffmanCodeCases()) {
        // Case names become part of file names, so anything but a letter or digit turns into a
        // dash. The cast is needed because isalnum is undefined for a negative char.
        std::string slug = c.name;
        for (char& ch : slug)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '-';
        save(decode, "png-" + slug, fourByTwoGreyPng(c.stream));
        for (const int piece : {0, 7}) {
            Bytes input = {static_cast<std::uint8_t>(piece)};
            // The inflate target puts its own two-byte zlib header in front of the data, so the
            // stream's header is left out here; kept, it would be read as deflate data.
            input.insert(input.end(), c.stream.begin() + 2, c.stream.end());
            save(inflate, slug + "-" + std::to_string(piece), input);
        }
    }
    {
        const Bytes rows = pngFile(sample(60, 40, true));  // structured bytes with repeats
        // compressBound gives the largest size the result can have, so compress2 cannot run out of
        // room. packedSize goes in as the capacity and comes back as the length really written;
        // the bytes of `packed` beyond it are no part of the stream and are not copied.
        Bytes packed(compressBound(static_cast<uLong>(rows.size())));
        uLongf packedSize = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9);
        Bytes input = {0};
        input.insert(input.end(), packed.begin() + 2,
                     packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
        save(inflate, "zlib-level-9", input);
    }

    const fs::path icon = corpus / "icon_reader";
    save(icon, "1bit", iconSeed(1, 9, 3));
    save(icon, "4bit", iconSeed(4, 5, 4));
    save(icon, "8bit", iconSeed(8, 6, 2));
    save(icon, "24bit", iconSeed(24, 3, 5));
    save(icon, "32bit", iconSeed(32, 4, 4));
    {
        // Two entries in one file: a whole PNG file as the entry's data, and an 8-bit bitmap whose
        // directory entry gives no depth.
        icon_builder::Entry png;
        png.width = 4;
        png.height = 4;
        png.bitCount = 32;
        png.data = testpics::pngFile(sample(4, 4, true));
        icon_builder::BitmapData eight(4, 2, 8);
        eight.headerBitCount(8);
        icon_builder::Entry zeroBits = icon_builder::bitmapEntry(eight);
        zeroBits.bitCount = 0;  // the depth comes from the entry's header
        save(icon, "png-and-header-depth", icon_builder::IconFile().add(png).add(zeroBits).bytes());
    }

    const fs::path include = corpus / "include_reader";
    save(include, "6x2", textBytes(includeText(greyPicture(6, 2), "C:\\Bilder\\test.png", "logo")));
    // Fifteen pixels are no multiple of four, so at two bits each the last byte is only partly
    // filled.
    save(include, "5x3-last-byte", textBytes(includeText(greyPicture(5, 3), "/tmp/a b.png", "pic")));
    save(include, "1x1", textBytes(includeText(greyPicture(1, 1), "x", "x")));
    {
        // Two and sixteen levels, and the drawing libraries' files --decode reads.
        GreyPicture two(11, 3);
        GreyPicture sixteen(7, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 11; ++x) two.setLevel(x, y, static_cast<std::uint8_t>((x + y) % 2));
            // Row 0 holds 0, 5, 10, 15, 4, 9, 14, which spreads few pixels over the range; the
            // three rows together reach 13 of the 16 levels.
            for (int x = 0; x < 7; ++x) sixteen.setLevel(x, y, static_cast<std::uint8_t>((x * 5 + y) % 16));
        }
        const PixelLayout pages{.codes = {1, 0}, .bpp = 1, .rowAlign = 8, .scan = Scan::Pages, .levels = 2};
        const PixelLayout nibbles{.codes = greyValueCodes(4, 16),
                                  .bpp = 4,
                                  .bitOrder = BitOrder::Msb,
                                  .rowAlign = 8,
                                  .sizeBytes = 0,
                                  .levels = 16};
        save(include, "11x3-two-levels-pages",
             textBytes(includeText(two, "t.png", "t", IncludeLayout(pages))));
        save(include, "7x3-sixteen-levels-no-sizes",
             textBytes(includeText(sixteen, "t.png", "t", IncludeLayout(nibbles))));
        // The extension only helps a person looking through the folder: the target sees just the
        // bytes and tries every reader on them.
        save(include, "11x3.xbm", textBytes(xbmText(two, "t", kXbmLayout)));
        save(include, "11x3-mono-vlsb.py", textBytes(micropythonText(two, "t.png", "t", pages)));
        save(include, "7x3-gs4.py", textBytes(micropythonText(sixteen, "t.png", "t", nibbles)));
    }
    // This is the layout the target names in its most-significant-bit-first pass, so that pass
    // accepts the file; the C type must also survive the round trip.
    save(include, "5x3-msb-unsigned",
         textBytes(includeText(
             greyPicture(5, 3), "p.png", "p",
             IncludeLayout(PixelLayout{.bitOrder = BitOrder::Msb}, "static const unsigned char"))));
    // Layouts other than the window's, each named in its second line.
    const auto layoutSeed = [&](const char* name, int bpp, BitOrder order, int rowAlign, int planes,
                                Scan scan, int sizeBytes, std::array<std::uint8_t, 4> codes) {
        PixelLayout layout{.bpp = bpp,
                           .bitOrder = order,
                           .rowAlign = rowAlign,
                           .planes = planes,
                           .scan = scan,
                           .sizeBytes = sizeBytes};
        // `codes` has room for sixteen levels, so the four given go to its front. They must differ
        // and fit in `bpp` bits, or the levels could not be told apart when read back.
        std::copy(codes.begin(), codes.end(), layout.codes.begin());
        save(include, name, textBytes(includeText(greyPicture(5, 3), "p.png", "p", IncludeLayout(layout))));
    };
    layoutSeed("5x3-planes-msb-rows8", 2, BitOrder::Msb, 8, 2, Scan::Rows, 2, {3, 1, 2, 0});
    // Three pixels of four bits make a column of 12 bits, padded to 16.
    layoutSeed("5x3-nibbles-columns16", 4, BitOrder::Lsb, 16, 1, Scan::Columns, 1, {15, 10, 5, 0});
    layoutSeed("5x3-nibble-pages", 4, BitOrder::Msb, 8, 1, Scan::Pages, 1, {0, 5, 10, 15});
    layoutSeed("5x3-planes-pages", 2, BitOrder::Lsb, 8, 2, Scan::Pages, 1, {0, 1, 2, 3});
    // Five one-byte pixels are 40 bits, so alignment to 32 pads each row to 64.
    layoutSeed("5x3-bytes-rows32", 8, BitOrder::Lsb, 32, 1, Scan::Rows, 2, {255, 170, 85, 0});
    {
        // As a writer without the last partial byte leaves the file.
        std::string cut = includeText(greyPicture(5, 3), "p.png", "p");
        // Each byte is written as "%3d, "; the last stands before the end line.
        cut.erase(cut.find("\r\n };") - 5, 5);
        save(include, "5x3-missing-last-byte", textBytes(cut));
    }
    return 0;
}
