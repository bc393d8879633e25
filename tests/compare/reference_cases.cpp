/*
 * Supplies the picture files on which our decoder is compared with Qt's, and the explanations for
 * the results that differ. Found cases carry their bytes from the start, while most generated ones
 * carry a function that builds the file when it is called. Each case name passes through testName,
 * and the table of found differences is keyed by names in that form. Some differences are not
 * listed but worked out from the file itself: narrow BMP channels are rescaled in Qt's picture,
 * RLE gaps are located pixel by pixel, and refusals are explained from our error text. Nothing
 * here changes shared state, so the public functions can be called in any order.
 */
#include "compare/reference_cases.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "support/bmp_file.h"
#include "support/bytes.h"
#include "support/gif_file.h"
#include "support/hostile_files.h"
#include "support/jpeg_file.h"
#include "support/png_file.h"
#include "support/temp_files.h"
#include "support/tiff_file.h"
#include "support/webp_file.h"

namespace reference {

namespace fs = std::filesystem;
using testpics::Bytes;

namespace {

// A field of a file that may be too short for it: 0 then.
std::uint32_t le32(const Bytes& b, std::size_t at)
{
    // Header fields can therefore be read before the size is known to cover them: the 0 of a
    // missing field then fails the caller's own range check or, as a colour mask, has width 0 and
    // changes nothing.
    return at + 4 > b.size() ? 0 : testpics::getLe32(b, at);
}

// Replaces every character but letters, digits and the underscore, so "sample_a-b.png" becomes
// "sample_a_b_png". Two names that differ only in replaced characters end up equal, which matters
// when a file is added.
std::string testName(std::string name)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char
    // above 127 can have.
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) c = '_';
    return name;
}

Bytes fileBytes(const fs::path& path)
{
    const std::string s = readFile(path);
    return Bytes(s.begin(), s.end());
}

// One pixel of Qt's with each channel narrower than 8 bits scaled as we scale it.
TColor scaledNarrowChannels(TColor pixel, const std::uint32_t (&masks)[3])
{
    // Starts from 0 and fills three bytes, so whatever the pixel holds in its top byte is dropped.
    TColor corrected = 0;
    for (int i = 0; i < 3; ++i) {
        // The masks come in the order red, green, blue, and channel i is byte i of the pixel
        // counted from the low end, so red is the lowest byte. The number of bits set in a mask is
        // the width of its channel in the file.
        const int width = std::popcount(masks[i]);
        std::uint32_t channel = (pixel >> (8 * i)) & 0xFFu;
        if (width > 0 && width < 8) {
            const std::uint32_t max = (1u << width) - 1;
            // Gets the file's own value back from the top bits of Qt's 8, then scales it so that
            // the largest value gives 255, with max / 2 added to round to nearest. With 4 bits,
            // 240 >> 4 = 15 and (15 * 255 + 7) / 15 = 255. With 5 bits, a value of 16 gives (4080
            // + 15) / 31 = 132.
            const std::uint32_t v = channel >> (8 - width);
            channel = (v * 255 + max / 2) / max;
        }
        corrected |= channel << (8 * i);
    }
    return corrected;
}

}  // namespace

// Changes Qt's picture in place, and only for 16- and 32-bit BMP files whose masks are given, or
// 16-bit ones with the default layout. Each early return leaves the picture as Qt made it, so the
// function can be attached to a case without knowing its format. It must run once per picture as
// Qt read it, because it takes the top bits of each channel for the value in the file.
void correctNarrowBmpChannels(const Bytes& bytes, Picture& qtPicture)
{
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return;
    const std::uint32_t headerSize = le32(bytes, 14);
    if (headerSize < 40) return;  // the OS/2 core header has no 16- or 32-bit layouts with masks
    // The bit count is a 16-bit field, and the 32-bit read also picks up the low half of the
    // compression field behind it.
    const std::uint32_t bits = le32(bytes, 28) & 0xFFFFu;
    const std::uint32_t compression = le32(bytes, 30);
    std::uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    if (compression == 3 || compression == 6) {
        // The masks lie directly behind a 40-byte info header, 14 + 40 = 54, and longer headers
        // have them at the same place. A file that ends before a mask gives 0, a width of 0, and
        // that channel stays as it is.
        for (int i = 0; i < 3; ++i) masks[i] = le32(bytes, 54 + 4 * static_cast<std::size_t>(i));
    } else if (bits == 16) {
        // Without masks a 16-bit pixel holds five bits for each colour and leaves the top bit
        // unused.
        masks[0] = 0x7C00u;
        masks[1] = 0x03E0u;
        masks[2] = 0x001Fu;
    } else {
        return;
    }
    // Checked after the masks because the branch for masks does not look at the bit count: a
    // damaged header may claim masks together with, say, 24 bits.
    if (bits != 16 && bits != 32) return;
    for (int y = 0; y < qtPicture.height(); ++y) {
        TColor* row = qtPicture.row(y);
        for (int x = 0; x < qtPicture.width(); ++x) row[x] = scaledNarrowChannels(row[x], masks);
    }
}

// Reads every file into memory at once. The order of a directory iterator is unspecified, so cases
// must be identified by name and not by their place in the list.
std::vector<Case> foundCases()
{
    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator(DORVI_SOURCE_DIR "/samples"))
        if (entry.path().extension() != ".ico")
            cases.push_back(
                {testName("sample_" + entry.path().filename().string()), fileBytes(entry.path()), {}});
    // Corpus files and the damaged pictures below carry the BMP correction, while samples and
    // valid pictures are compared as they are. The prefix keeps equal file names from different
    // sources apart.
    for (const auto& entry : fs::directory_iterator(DORVI_SOURCE_DIR "/fuzz/corpus/decode"))
        cases.push_back({testName("corpus_" + entry.path().filename().string()), fileBytes(entry.path()),
                         correctNarrowBmpChannels});
    for (const hostile::NamedBytes& p : hostile::validPictures())
        cases.push_back({testName("hostile_" + p.name), p.bytes, {}});
    for (const hostile::NamedBytes& p : hostile::damagedPictures(60))
        cases.push_back({testName("hostile_" + p.name), p.bytes, correctNarrowBmpChannels});
    return cases;
}

const char* outcomeName(Outcome outcome)
{
    // There is no default label, so a compiler can warn when an enumerator is added without a
    // text. The "?" is left for values that match no enumerator.
    switch (outcome) {
        case Outcome::Same:
            return "same picture";
        case Outcome::PixelsDiffer:
            return "pixels differ";
        case Outcome::OnlyQtReads:
            return "only Qt reads it";
        case Outcome::OnlyWeRead:
            return "only we read it";
        case Outcome::NeitherReads:
            return "neither reads it";
    }
    return "?";
}

namespace {

// The reasons, each written once: several files share one.
const char* const kBmpRleSkipped =
    "BMP: pixels an RLE stream passes over are palette entry 0 here; Qt leaves them as uninitialised memory";
// The rescaling of Qt's picture applies to widths from 1 to 7 only, so a 10-bit channel passes
// through it unchanged and the difference has to be listed.
const char* const kBmpWideChannels =
    "BMP: channels wider than 8 bits (10-10-10) are rounded to 8 bits here; Qt gives black";
// The correction looks at the three colour masks and not at alpha, so this difference remains
// after it.
const char* const kBmpOneBitAlpha =
    "BMP: a 1-bit alpha of 1 is opaque here; Qt makes it 128, half transparent over white";
const char* const kBmpHeaderQtRefuses =
    "BMP: a header Qt refuses (the 16-byte OS/2 2.x header, the 52-byte V2 and 56-byte V3 info headers)";
const char* const kGifOutsideFrame =
    "GIF: the screen outside the first frame is white here; Qt paints it in the background colour, black "
    "when there is no global colour table";
const char* const kGifNoTableOutsideFrame =
    "GIF without any colour table: every index is black here (the transparent one white), and the screen "
    "outside the frame white; Qt shows indices above the table size the flags name as white (every pixel "
    "when the file has a transparent index) and the screen outside the frame black";
const char* const kGifLzwPastTable =
    "GIF: damaged LZW data with codes past the string table, which giflib accepts without an error: giflib "
    "and Qt make up different pixels for them";
const char* const kGifFrameOverLimit =
    "GIF: the first frame claims 16408 x 8200 pixels on a screen of 16 x 8, past the decoding limit: refused "
    "here, since every row of the frame is decoded; Qt clips the frame to the screen";
const char* const kPng16Key =
    "PNG: 16-bit RGB with a tRNS key: Qt lays the rows out as RGBA64 and takes alpha from a red sample, so "
    "its picture holds what the file does not";
// Example: 4863 / 257 is 18.9, which rounds to 19 and truncates to 18.
const char* const kTiffGrey16 =
    "TIFF: 16-bit grey through libtiff's RGBA path is rounded here (v / 257); Qt truncates it, one level "
    "apart";
const char* const kTiffGreyAlpha = "TIFF: grey with alpha is laid over white here; Qt ignores the alpha";
const char* const kTiffRgb16Planar =
    "TIFF: 16-bit RGB in separate planes: Qt reads the red plane's rows as if the samples were interleaved";
const char* const kTiffRgbOneSample =
    "TIFF: RGB with one sample a pixel, a contradiction libtiff's RGBA reader refuses; Qt's picture of it is "
    "uninitialised memory (it changes from run to run)";
const char* const kJpegDamagedEnd =
    "JPEG: the pixel data is complete and only the end marker after it is damaged: read here; Qt refuses the "
    "file (libjpeg fails on the unknown marker when finishing)";
// Covers both ways the two sizes can come apart: a file that was cut, and a size field that grew
// while the file stayed whole.
const char* const kWebpShortRiff =
    "WebP: the file is shorter than its RIFF header says, but the pixel data decodes whole: read here; Qt "
    "refuses any file shorter than its header says";

// Tells the format from the first bytes alone, never from a name, since damaged files keep their
// signature or lose it. The signatures begin with different bytes, so the order of the tests does
// not matter. The result is empty for an unknown start.
std::string_view formatOf(const Bytes& b)
{
    // At most 12 bytes are looked at, and fewer when the file is shorter; a file shorter than a
    // signature fails starts_with instead of being read past its end.
    const std::string_view head(reinterpret_cast<const char*>(b.data()), std::min<std::size_t>(b.size(), 12));
    if (head.starts_with("BM")) return "BMP";
    if (head.starts_with("GIF8")) return "GIF";
    if (head.starts_with("\xFF\xD8\xFF")) return "JPEG";
    if (head.starts_with("\x89PNG")) return "PNG";
    if (head.starts_with("II") || head.starts_with("MM")) return "TIFF";
    // substr throws when its start lies past the end, hence the limit on the 8. As the view ends
    // at byte 12, what is left is exactly the four bytes that must be "WEBP".
    if (head.starts_with("RIFF") && head.substr(std::min<std::size_t>(8, head.size())) == "WEBP")
        return "WebP";
    return "";
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<FoundDifference>& foundDifferences()
{
    using O = Outcome;
    // The names must be exactly what foundCases produces, prefix included: renaming a corpus file,
    // or changing how the damaged pictures are named or numbered, leaves its entry here without a
    // case.
    static const std::vector<FoundDifference> list = {
        {"corpus_seed_bmp_rle4_deltas", O::PixelsDiffer, kBmpRleSkipped},
        {"corpus_seed_bmp_rle8_deltas", O::PixelsDiffer, kBmpRleSkipped},
        {"corpus_seed_bmp_info_bitfields_101010", O::PixelsDiffer, kBmpWideChannels},
        {"corpus_seed_bmp_v4_bitfields_1555", O::PixelsDiffer, kBmpOneBitAlpha},
        {"corpus_seed_bmp_v2_bitfields_555", O::OnlyWeRead, kBmpHeaderQtRefuses},
        {"corpus_seed_bmp_v3_bitfields_4444", O::OnlyWeRead, kBmpHeaderQtRefuses},
        {"corpus_seed_bmp_os2short_4bit", O::OnlyWeRead, kBmpHeaderQtRefuses},
        {"corpus_seed_gif_no_table_empty_screen", O::PixelsDiffer, kGifNoTableOutsideFrame},
        {"hostile_GIF_bit_flip_54", O::PixelsDiffer, kGifOutsideFrame},  // the frame moved down a row
        {"hostile_GIF_bit_flip_2", O::PixelsDiffer, kGifLzwPastTable},
        {"hostile_GIF_bit_flip_9", O::PixelsDiffer, kGifLzwPastTable},
        {"hostile_GIF_bit_flip_57", O::PixelsDiffer, kGifLzwPastTable},
        {"hostile_GIF_bit_flip_46", O::OnlyQtReads, kGifFrameOverLimit},
        {"corpus_seed_png_rgb16_key", O::PixelsDiffer, kPng16Key},
        {"corpus_seed_tiff_grey16_miniswhite", O::PixelsDiffer, kTiffGrey16},
        {"corpus_seed_tiff_grey_alpha_packbits", O::PixelsDiffer, kTiffGreyAlpha},
        {"corpus_seed_tiff_planar_16bit_bigendian", O::PixelsDiffer, kTiffRgb16Planar},
        {"corpus_97e9b353b55e8d29c7e5a001d80920d4f5d03dc8", O::OnlyQtReads, kTiffRgbOneSample},
        {"hostile_JPEG_bit_flip_30", O::OnlyWeRead, kJpegDamagedEnd},
        {"hostile_WebP_cut_to_199_bytes", O::OnlyWeRead, kWebpShortRiff},
        {"hostile_WebP_bit_flip_3", O::OnlyWeRead, kWebpShortRiff},   // the RIFF size grew
        {"hostile_WebP_bit_flip_52", O::OnlyWeRead, kWebpShortRiff},  // the RIFF size grew
    };
    return list;
}

// Explains a refusal of ours by searching our error text for a known phrase. The result is empty
// when no rule fits, which means the refusal has no explanation yet.
std::string refusalReason(const Bytes& bytes, const std::string& error)
{
    struct Rule {
        std::string_view format;  // "": any
        std::string_view cause;   // a part of our error
        const char* reason;
    };
    // The causes are pieces of the wording of our errors, so rewording an error elsewhere means
    // changing its rule here too.
    static const Rule rules[] = {
        {"", "the file ends",
         "the data ends before the picture's last row (or in frame rows below it): an error here; Qt shows "
         "the "
         "rows that arrived"},
        {"JPEG", "Corrupt JPEG data",
         "JPEG: libjpeg reports corrupt data: an error here; Qt shows the picture with the damaged blocks "
         "grey"},
        {"GIF", "Image is defective",
         "GIF: giflib finds the LZW data defective: an error here; Qt shows the screen with what it decoded"},
        {"BMP", "pixel data offset",
         "BMP: the pixel data offset lies inside the headers or past the end of the file: an error here; Qt "
         "reads pixels from wherever it leads"},
    };
    // The first rule that fits wins. The one about a file that ends comes first and holds for
    // every format, so a cut JPEG gets that reason even if its error also mentions corrupt data.
    for (const Rule& r : rules) {
        if ((r.format.empty() || r.format == formatOf(bytes)) && error.find(r.cause) != std::string::npos)
            return r.reason;
    }
    return {};
}

// Finds the pixels an RLE stream never writes, by following its commands without decoding any
// colours. There is a result only for an RLE BMP with at least one such pixel; any other file
// gives nullopt. The marks are stored row by row from the top of the picture, whatever the order
// in the file.
std::optional<RleGaps> rleGaps(const Bytes& bytes)
{
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    const std::uint32_t infoSize = le32(bytes, 14);
    const std::uint32_t bits = le32(bytes, 28) & 0xFFFFu;
    const std::uint32_t compression = le32(bytes, 30);
    // The compression and the bit count have to agree: 1 goes with 8 bits and 2 with 4. Any other
    // pair is not treated as an RLE picture.
    if (infoSize < 40 || !((compression == 1 && bits == 8) || (compression == 2 && bits == 4)))
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(le32(bytes, 18));
    const auto storedHeight = static_cast<std::int32_t>(le32(bytes, 22));
    // A negative height means rows stored from the top down. INT32_MIN is turned away because its
    // negation does not fit in 32 bits.
    if (width <= 0 || storedHeight == 0 || storedHeight == INT32_MIN) return std::nullopt;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(storedHeight < 0 ? -storedHeight : storedHeight);

    // Walks the stream as far as it writes, marking what it writes; rows
    // count from the first one stored (the bottom one unless the height is negative).
    std::vector<bool> written(w * h, false);
    // Starts where the header says the pixel data is. If that is past the end of the file, the
    // first read fails and every pixel counts as passed over.
    std::size_t at = le32(bytes, 10);
    // Takes one byte and moves on, or returns false at the end of the file and leaves the value
    // alone, so a cut stream ends the walk and the pixels not reached stay unmarked.
    const auto next = [&](std::size_t& value) {
        if (at >= bytes.size()) return false;
        value = bytes[at++];
        return true;
    };
    // Needs y < h, or h - 1 - y would wrap around; the loop condition sees to that before each
    // command. A run past the right edge is clipped and does not continue in the next row.
    const auto mark = [&](std::size_t x, std::size_t y, std::size_t count) {
        // In a picture of 23 rows stored from the bottom up, stream row 0 is row 22 of the result.
        const std::size_t row = storedHeight < 0 ? y : h - 1 - y;
        for (std::size_t i = x; i < std::min(x + count, w); ++i) written[row * w + i] = true;
    };
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t n = 0;
    std::size_t v = 0;
    // Commands come in pairs of bytes. A first byte above 0 is a run of that many pixels, and the
    // second, the colour, does not matter here. After a 0 the second byte selects the command.
    while (y < h && next(n) && next(v)) {
        if (n > 0) {
            mark(x, y, n);
            x += n;
        } else if (v == 0) {
            // End of a row: pixels between x and the right edge stay unmarked and so count as
            // gaps.
            x = 0;
            ++y;
        } else if (v == 1) {
            // End of the picture: all rows not reached yet are gaps.
            break;
        } else if (v == 2) {
            // A move to the right and onwards by whole rows. The column is kept and not reset, so
            // from x = 5, y = 2 a move of 3 and 1 leads to x = 8, y = 3. The pixels jumped over
            // stay unmarked.
            std::size_t dx = 0;
            std::size_t dy = 0;
            if (!next(dx) || !next(dy)) break;
            x += dx;
            y += dy;
        } else {
            mark(x, y, v);
            x += v;
            // Literal pixels take one byte each at 8 bits and half a byte at 4 bits, and the data
            // is padded to an even length. Five pixels take 5 + 1 = 6 bytes at 8 bits and 3 + 1 =
            // 4 at 4 bits. Without the padding byte the walk would take data for commands from
            // here on.
            const std::size_t dataBytes = bits == 8 ? v : (v + 1) / 2;
            at += dataBytes + dataBytes % 2;
        }
    }
    // A stream that writes every pixel needs no special treatment, so it gives the same answer as
    // a file that is not RLE.
    if (std::find(written.begin(), written.end(), false) == written.end()) return std::nullopt;

    RleGaps gaps{{}, 0, kBmpRleSkipped};
    gaps.passedOver.resize(written.size());
    std::transform(written.begin(), written.end(), gaps.passedOver.begin(), [](bool b) { return !b; });
    // The palette follows the file header of 14 bytes and the info header, at offset 54 for a
    // 40-byte one. The sum is made in size_t because the header size comes from the file and may
    // be close to the 32-bit limit.
    const std::size_t entryZero = 14 + std::size_t{infoSize};
    // A palette entry is stored blue, green, red, while the colour wants red in the low byte: the
    // bytes 10 20 30 in hex become 0x102030, with 30 as red. If the file ends before the entry,
    // the colour stays 0.
    if (entryZero + 3 <= bytes.size())
        gaps.entryZero =
            TColor{bytes[entryZero + 2]} | TColor{bytes[entryZero + 1]} << 8 | TColor{bytes[entryZero]} << 16;
    return gaps;
}

}  // namespace reference

namespace reference {

namespace {

using namespace testpics;

// Odd sizes: partial MCUs, tiles and strips, row padding, interlace passes.
TestImage noise(bool alpha = false)
{
    // At 1 bit a row of 37 pixels fills 5 bytes with 3 bits left over, and at 24 bits it takes 111
    // bytes, which BMP pads to 112.
    return noiseImage(37, 23, 11, alpha);
}

// The top `bits` bits of each channel are all a palette of 2^bits entries
// could hold: the picture's colours, quantized, so every pixel has its exact entry.
TestImage fewColours(int bits, bool alpha = false, int width = 37)
{
    TestImage image = noiseImage(width, 23, 12, alpha);
    const int levels = bits >= 8 ? 6 : bits >= 4 ? 2 : 1;  // per channel: 6^3 = 216, 2^3 = 8, 1 grey ramp
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            // Works on the high byte of the 16-bit sample. With 6 levels a value of 200 gives 200
            // * 6 / 256 = 4, then 4 * 255 / 5 = 204; with 2 levels it gives 1, then 255. The
            // divisions must stay in this order, as each one is meant to drop its remainder.
            const int v = image.rgba[i + c] >> 8;
            // All three channels are taken from the red sample, which is already replaced when
            // green and blue are worked out. They still come out equal, because for 1 and 2 bits a
            // second pass changes nothing: 200 * 3 / 255 = 2 and 2 * 255 / 3 = 170, and 170 gives
            // 170 again. This relies on 255 being divisible by 2^bits - 1.
            const int q = levels == 1
                              ? (image.rgba[i] >> 8) * ((1 << bits) - 1) / 255 * 255 / ((1 << bits) - 1)
                              : v * levels / 256 * 255 / (levels - 1);
            // Multiplying by 257 repeats the byte in both halves, 204 to 0xCCCC, so 255 becomes
            // 65535 and a shift by 8 gives the exact 8-bit value back.
            image.rgba[i + c] = static_cast<std::uint16_t>(q * 257);
        }
        // With alpha either 0 or full, each colour needs at most two palette entries: the 8
        // colours for 4 bits make at most 16.
        if (alpha) image.rgba[i + 3] = image.rgba[i + 3] < 0x8000 ? 0 : 0xFFFF;
    }
    return image;
}

// Stores the function and leaves the bytes empty, so nothing is encoded until the case is used.
// The function outlives the caller, so it must hold copies of what it needs and no references to
// locals.
void add(std::vector<Case>& cases, const std::string& name, const std::function<Bytes()>& make,
         std::function<void(const Bytes&, Picture&)> correct = {}, std::string knownDifference = {})
{
    cases.push_back({testName(name), {}, std::move(correct), std::move(knownDifference), {}, make});
}

// A damaged file that we must refuse with `refusal` in the error.
void refuse(std::vector<Case>& cases, const std::string& name, const Bytes& bytes, std::string refusal)
{
    // The bytes are complete already and there is no function to make them. The correction and the
    // known difference stay empty, since no picture is expected.
    cases.push_back({testName(name), bytes, {}, {}, std::move(refusal)});
}

// A little-endian TIFF with the first directory's entry `tag` renamed `to`
// (the next tag number up keeps the entries in order): the tag is gone.
Bytes renameTiffTag(Bytes tiff, std::uint16_t tag, std::uint16_t to)
{
    // Works on its own copy, so the caller's bytes stay as they were; if the tag is not there, the
    // copy comes back unchanged.
    const std::uint32_t directory = le32(tiff, 4);
    const std::size_t entries = testpics::getLe16(tiff, directory);
    for (std::size_t i = 0; i < entries; ++i) {
        // A directory is a 2-byte count followed by entries of 12 bytes, each starting with its
        // tag. With the directory at 8, the entries start at 10, 22, 34 and so on.
        const std::size_t at = directory + 2 + 12 * i;
        if (testpics::getLe16(tiff, at) == tag) testpics::setLe16(tiff, at, to);
    }
    return tiff;
}

void pngCases(std::vector<Case>& cases)
{
    struct Depths {
        PngColour colour;
        const char* name;
        std::vector<int> depths;
    };
    // The depths PNG allows for each colour type: 15 pairs, each written plain and interlaced,
    // which makes 30 cases.
    const std::vector<Depths> all = {{PngColour::Grey, "grey", {1, 2, 4, 8, 16}},
                                     {PngColour::GreyAlpha, "grey_alpha", {8, 16}},
                                     {PngColour::Rgb, "rgb", {8, 16}},
                                     {PngColour::Rgba, "rgba", {8, 16}},
                                     {PngColour::Palette, "palette", {1, 2, 4, 8}}};
    for (const Depths& d : all) {
        for (int depth : d.depths) {
            for (bool interlaced : {false, true}) {
                const std::string name =
                    "png_" + std::string(d.name) + std::to_string(depth) + (interlaced ? "_adam7" : "");
                // Capturing by value copies the object d refers to and not the reference, which is
                // needed because the table is gone by the time the file is made.
                add(cases, name, [=] {
                    PngLayout layout;
                    layout.colour = d.colour;
                    layout.bitDepth = depth;
                    layout.interlaced = interlaced;
                    const bool alpha = d.colour == PngColour::GreyAlpha || d.colour == PngColour::Rgba;
                    // A palette picture must have no more colours than the depth has entries, so
                    // it gets the reduced colours; the other types take the full noise.
                    return pngFile(d.colour == PngColour::Palette ? fewColours(depth) : noise(alpha), layout);
                });
            }
        }
    }
    add(cases, "png_palette8_with_alpha_entries", [] {
        PngLayout layout;
        layout.colour = PngColour::Palette;
        return pngFile(fewColours(4, true), layout);
    });
    for (int depth : {8, 16}) {
        add(
            cases, "png_rgb" + std::to_string(depth) + "_trns_key",
            [=] {
                PngLayout layout;
                layout.colour = PngColour::Rgb;
                layout.bitDepth = depth;
                TestImage image = fewColours(4);
                // The key is the colour of the first pixel, so at least that pixel is transparent.
                // It has to be given at the depth of the file: the whole sample for 16 bits, the
                // high byte for 8. Since the samples repeat their byte, the shift loses nothing.
                const std::uint16_t v =
                    depth == 16 ? image.rgba[0] : static_cast<std::uint16_t>(image.rgba[0] >> 8);
                layout.transparentKey = std::array<std::uint16_t, 3>{
                    v, depth == 16 ? image.rgba[1] : static_cast<std::uint16_t>(image.rgba[1] >> 8),
                    depth == 16 ? image.rgba[2] : static_cast<std::uint16_t>(image.rgba[2] >> 8)};
                return pngFile(image, layout);
            },
            {},
            depth == 16
                ? "Qt lays 16-bit RGB rows with a tRNS key out as RGBA64 and takes alpha from a red sample: "
                  "its picture holds what the file does not"
                : "");
        add(cases, "png_grey" + std::to_string(depth) + "_trns_key", [=] {
            PngLayout layout;
            layout.colour = PngColour::Grey;
            layout.bitDepth = depth;
            TestImage image = fewColours(4);
            // A grey PNG has a single key sample, so the other two values stay 0.
            layout.transparentKey = std::array<std::uint16_t, 3>{
                depth == 16 ? image.rgba[0] : static_cast<std::uint16_t>(image.rgba[0] >> 8), 0, 0};
            return pngFile(image, layout);
        });
    }
}

void jpegCases(std::vector<Case>& cases)
{
    struct Sampling {
        const char* name;
        int h;
        int v;
    };
    // The factors say how many luma samples share one chroma sample across and down, and an MCU
    // covers h * 8 by v * 8 pixels. At 4:2:0 that is 16 x 16, so the picture of 67 x 45 has 3
    // columns and 13 rows in its last MCUs; at 4:1:0, with 32 x 16, it is again 3 and 13.
    const std::vector<Sampling> samplings = {{"420", 2, 2}, {"422", 2, 1}, {"440", 1, 2},
                                             {"444", 1, 1}, {"411", 4, 1}, {"410", 4, 2}};
    for (const Sampling& s : samplings) {
        for (bool progressive : {false, true}) {
            add(cases, std::string("jpeg_ycbcr_") + s.name + (progressive ? "_progressive" : ""), [=] {
                JpegLayout layout;
                layout.hSampling = s.h;
                layout.vSampling = s.v;
                layout.progressive = progressive;
                return jpegFile(gradientImage(67, 45), layout);
            });
        }
    }
    const std::vector<std::pair<const char*, JpegColour>> colours = {{"grey", JpegColour::Grey},
                                                                     {"rgb", JpegColour::Rgb},
                                                                     {"cmyk", JpegColour::Cmyk},
                                                                     {"ycck", JpegColour::Ycck}};
    for (const auto& [name, colour] : colours) {
        for (bool progressive : {false, true}) {
            add(cases, std::string("jpeg_") + name + (progressive ? "_progressive" : ""), [=] {
                JpegLayout layout;
                layout.colour = colour;
                // Chroma is kept at full resolution here, so these cases vary the colour space and
                // leave subsampling to the ones above.
                layout.hSampling = 1;
                layout.vSampling = 1;
                layout.progressive = progressive;
                return jpegFile(noise(true), layout);
            });
        }
    }
    add(cases, "jpeg_restart_markers", [] {
        JpegLayout layout;
        layout.restartInterval = 3;
        return jpegFile(noise(), layout);
    });
    add(cases, "jpeg_arithmetic", [] {
        JpegLayout layout;
        layout.arithmetic = true;
        return jpegFile(noise(), layout);
    });
    add(cases, "jpeg_quality_50_noise", [] {
        JpegLayout layout;
        layout.quality = 50;
        return jpegFile(noise(), layout);
    });
}

// Collects all layouts in one table first and turns them into cases in a single loop at the end,
// which also picks the picture that suits each layout.
void tiffCases(std::vector<Case>& cases)
{
    struct T {
        const char* name;
        TiffLayout layout;
        bool alpha;
        // Empty and not null when there is no difference to report, because it is turned into a
        // std::string and that must not be built from a null pointer.
        const char* knownDifference = "";
    };
    using C = TiffCompression;
    using P = TiffPhotometric;
    // Sets the three fields every row chooses and leaves the others at their defaults. Rows that
    // need more fill them in a lambda called on the spot, so its captures by reference end before
    // this function does.
    auto layout = [](C compression, P photometric, int bits) {
        TiffLayout l;
        l.compression = compression;
        l.photometric = photometric;
        l.bitsPerSample = bits;
        return l;
    };
    std::vector<T> all;
    for (const auto& [name, c] : std::vector<std::pair<const char*, C>>{{"none", C::None},
                                                                        {"lzw", C::Lzw},
                                                                        {"deflate", C::Deflate},
                                                                        {"packbits", C::PackBits},
                                                                        {"lzma", C::Lzma},
                                                                        {"zstd", C::Zstd}}) {
        all.push_back({name, layout(c, P::Rgb, 8), false});
    }
    all.push_back({"jpeg_ycbcr",
                   [&] {
                       auto l = layout(C::Jpeg, P::YCbCr, 8);
                       return l;
                   }(),
                   false});
    all.push_back({"jpeg_rgb", layout(C::Jpeg, P::Rgb, 8), false});
    for (int bits : {1, 2, 4, 8, 16})
        all.push_back({"minisblack", layout(C::None, P::MinIsBlack, bits), false});
    for (int bits : {1, 8}) all.push_back({"miniswhite", layout(C::None, P::MinIsWhite, bits), false});
    for (int bits : {1, 2, 4, 8}) all.push_back({"palette", layout(C::None, P::Palette, bits), false});
    all.push_back({"rgb16", layout(C::None, P::Rgb, 16), false});
    for (const auto& [name, a] :
         std::vector<std::pair<const char*, TiffAlpha>>{{"associated", TiffAlpha::Associated},
                                                        {"unassociated", TiffAlpha::Unassociated},
                                                        {"unspecified", TiffAlpha::Unspecified}}) {
        for (int bits : {8, 16}) {
            TiffLayout l = layout(C::None, P::Rgb, bits);
            l.alpha = a;
            all.push_back({name, l, true});
        }
        TiffLayout grey = layout(C::None, P::MinIsBlack, 8);
        grey.alpha = a;
        // The three rows share a name and are told apart by the running number added below. A
        // difference is noted only where the extra sample is declared as alpha, not for the
        // unspecified one.
        all.push_back(
            {"grey_alpha", grey, true,
             a == TiffAlpha::Unspecified ? "" : "Qt ignores the alpha of grey TIFFs; we lay it over white"});
    }
    all.push_back({"cmyk", layout(C::None, P::Separated, 8), false});
    all.push_back({"ycbcr_11",
                   [&] {
                       auto l = layout(C::None, P::YCbCr, 8);
                       l.ycbcrSubsampling = 1;
                       return l;
                   }(),
                   false});
    all.push_back({"ycbcr_22",
                   [&] {
                       auto l = layout(C::None, P::YCbCr, 8);
                       l.ycbcrSubsampling = 2;
                       return l;
                   }(),
                   false});
    all.push_back({"planar",
                   [&] {
                       auto l = layout(C::Lzw, P::Rgb, 8);
                       l.planar = true;
                       return l;
                   }(),
                   false});
    all.push_back({"planar_alpha",
                   [&] {
                       auto l = layout(C::None, P::Rgb, 8);
                       l.planar = true;
                       l.alpha = TiffAlpha::Unassociated;
                       return l;
                   }(),
                   true});
    // A picture of 37 x 23 needs 3 x 2 tiles of 16 x 16, and those at the right and bottom edges
    // are only partly covered by it.
    all.push_back({"tiles",
                   [&] {
                       auto l = layout(C::Deflate, P::Rgb, 8);
                       l.tileWidth = 16;
                       l.tileHeight = 16;
                       return l;
                   }(),
                   false});
    // With separate planes a tile holds one byte a pixel, 16 * 32 = 512 bytes, so the 1024-byte
    // rule in the reason applies. The tiles of the case above, 16 * 16 * 3 = 768 bytes, are
    // compressed and so not subject to it.
    all.push_back(
        {"tiles_planar",
         [&] {
             auto l = layout(C::None, P::Rgb, 8);
             l.tileWidth = 16;
             l.tileHeight = 32;
             l.planar = true;
             return l;
         }(),
         false,
         "Qt refuses uncompressed tiles of a size that is not a multiple of 1024 bytes (libtiff reading "
         "without memory mapping)"});
    all.push_back({"strips_of_5",
                   [&] {
                       auto l = layout(C::None, P::Rgb, 8);
                       // 23 rows make four full strips and a last one of 3 rows.
                       l.rowsPerStrip = 5;
                       return l;
                   }(),
                   false});
    all.push_back({"big_endian16",
                   [&] {
                       // With 16-bit samples the byte order affects the pixels too; with 8-bit
                       // ones only the header and the tags would change.
                       auto l = layout(C::None, P::Rgb, 16);
                       l.bigEndian = true;
                       return l;
                   }(),
                   false});
    all.push_back({"lsb_first",
                   [&] {
                       auto l = layout(C::None, P::MinIsBlack, 1);
                       l.lsbFirst = true;
                       return l;
                   }(),
                   false});
    all.push_back({"predictor",
                   [&] {
                       auto l = layout(C::Lzw, P::Rgb, 8);
                       l.predictor = true;
                       return l;
                   }(),
                   false});
    // The CCITT codings describe rows of black and white runs, so one bit a sample is the only
    // depth that fits.
    all.push_back({"fax3", layout(C::CcittFax3, P::MinIsWhite, 1), false});
    all.push_back({"fax4", layout(C::CcittFax4, P::MinIsWhite, 1), false});
    // Orientation 1, the normal one, is left out. In TIFF the values 5 to 8 also exchange rows and
    // columns, so the 37 x 23 picture is meant to be shown as 23 x 37.
    for (int orientation = 2; orientation <= 8; ++orientation) {
        TiffLayout l = layout(C::None, P::Rgb, 8);
        l.orientation = orientation;
        all.push_back({"orientation", l, false});
    }
    int n = 0;
    for (const T& t : all) {
        // The running number keeps names unique where rows share one, such as the seven
        // orientations: the first cases are tiff_none_8bit_0 and tiff_lzw_8bit_1. A row inserted
        // in the middle renames all cases after it.
        const std::string name = "tiff_" + std::string(t.name) + "_" +
                                 std::to_string(t.layout.bitsPerSample) + "bit_" + std::to_string(n++);
        add(
            cases, name,
            [=] {
                return tiffFile(
                    t.layout.photometric == P::Palette ? fewColours(t.layout.bitsPerSample) : noise(t.alpha),
                    t.layout);
            },
            {}, t.knownDifference);
    }
    // libtiff would guess the colours from the sample count (Qt refuses such a file too).
    refuse(cases, "tiff_without_photometric_tag", renameTiffTag(tiffFile(noise()), 262, 263),
           "no PhotometricInterpretation tag");
}

void gifCases(std::vector<Case>& cases)
{
    add(cases, "gif_full_screen", [] { return gifFile(gifLayout(noise())); });
    add(cases, "gif_transparent", [] { return gifFile(gifLayout(noise(true))); });
    add(cases, "gif_interlaced", [] {
        GifLayout l = gifLayout(noise());
        l.frames[0].interlaced = true;
        return gifFile(l);
    });
    add(cases, "gif_frame_inside_screen", [] {
        GifLayout l = gifLayout(noise(true));
        GifFrame& f = l.frames[0];
        // With the frame at 4, 3 this leaves an uncovered border on all sides: 4 columns on the
        // left and 6 on the right, 3 rows above and 4 below.
        l.screenWidth = f.width + 10;
        l.screenHeight = f.height + 7;
        f.left = 4;
        f.top = 3;
        return gifFile(l);
    });
    add(cases, "gif_local_palette_and_second_frame", [] {
        GifLayout l = gifLayout(noise());
        // The local table is the global one reversed while the indices stay the same, so a reader
        // that wrongly uses the global table shows other colours.
        l.frames[0].localPalette = l.globalPalette;
        std::reverse(l.frames[0].localPalette.begin(), l.frames[0].localPalette.end());
        // A copy and not a reference, since push_back may move the frames in memory. Its indices
        // are mirrored, so a reader that shows the second frame instead of the first gives a
        // different picture.
        GifFrame second = l.frames[0];
        for (std::uint8_t& i : second.indices) i = static_cast<std::uint8_t>(255 - i);
        l.frames.push_back(second);
        return gifFile(l);
    });
    // Qt 6 takes a screen as declared however much larger than the frame; only
    // its size query still disbelieves one more than ten times the frame.
    add(cases, "gif_screen_over_ten_times_the_frame", [] {
        GifLayout l = gifLayout(noise(true));
        l.screenWidth = 2100;
        l.screenHeight = 2010;
        l.frames[0].left = 4;
        l.frames[0].top = 3;
        return gifFile(l);
    });
    {
        // The frame reaches below the screen; the file ends in rows nobody sees.
        GifLayout l = gifLayout(noise());
        // The frame has 23 rows and the screen shows 10, so the last 13 are never visible. The 100
        // bytes cut off must fall within those rows for the case to test what it says; a picture
        // that compresses better, or a larger cut, could reach the visible ones.
        l.screenHeight = 10;
        Bytes cut = gifFile(l);
        cut.resize(cut.size() - 100);
        refuse(cases, "gif_cut_in_frame_rows_below_the_screen", cut, "the file ends in rows of its image");
    }
}

void webpCases(std::vector<Case>& cases)
{
    // Four cases, from webp_lossy to webp_lossless_alpha. The picture gets an alpha channel
    // exactly when the layout declares one.
    for (bool lossless : {false, true}) {
        for (bool alpha : {false, true}) {
            add(cases, std::string("webp_") + (lossless ? "lossless" : "lossy") + (alpha ? "_alpha" : ""),
                [=] {
                    WebpLayout l;
                    l.lossless = lossless;
                    l.alpha = alpha;
                    return webpFile(noise(alpha), l);
                });
        }
    }
    add(cases, "webp_animated_first_frame", [] {
        WebpLayout l;
        l.lossless = true;
        l.animated = true;
        return webpFile(noise(true), l);
    });
}

void bmpCases(std::vector<Case>& cases)
{
    // The names carry no running number as the TIFF ones do, so each row needs its own.
    struct B {
        const char* name;
        BmpLayout layout;
        bool alpha;
        const char* knownDifference = "";
    };
    auto layout = [](BmpHeader header, int bits, BmpCompression compression = BmpCompression::Rgb) {
        BmpLayout l;
        l.header = header;
        l.bitCount = bits;
        l.compression = compression;
        return l;
    };
    // The masks are given in the order red, green, blue, alpha, with 0 for alpha where the format
    // has none.
    auto withMasks = [](BmpLayout l, BmpMasks masks) {
        l.masks = masks;
        return l;
    };
    using H = BmpHeader;
    using C = BmpCompression;
    const std::vector<B> all = {
        {"core_1", layout(H::Core, 1), false},
        {"core_4", layout(H::Core, 4), false},
        {"core_8", layout(H::Core, 8), false},
        {"core_24", layout(H::Core, 24), false},
        {"os2short_8", layout(H::Os2Short, 8), false, "Qt refuses the 16-byte OS/2 2.x header"},
        {"os2_24", layout(H::Os2, 24), false},
        {"info_1", layout(H::Info, 1), false},
        {"info_4", layout(H::Info, 4), false},
        {"info_8", layout(H::Info, 8), false},
        {"info_16_555", layout(H::Info, 16), false},
        {"info_24", layout(H::Info, 24), false},
        {"info_32", layout(H::Info, 32), false},
        {"info_16_565", withMasks(layout(H::Info, 16, C::Bitfields), {0xF800, 0x07E0, 0x001F, 0}), false},
        {"info_32_bitfields", withMasks(layout(H::Info, 32, C::Bitfields), {0xFF0000, 0xFF00, 0xFF, 0}),
         false},
        {"v3_16_4444", withMasks(layout(H::V3, 16, C::Bitfields), {0x0F00, 0x00F0, 0x000F, 0xF000}), true,
         "Qt refuses the 56-byte header, and shifts 4-bit channels (15 gives 240) where we scale them to "
         "255"},
        {"v4_16_1555", withMasks(layout(H::V4, 16, C::Bitfields), {0x7C00, 0x03E0, 0x001F, 0x8000}), true,
         "a 1-bit alpha of 1 is 128 to Qt (half transparent over white), 255 to us (opaque)"},
        {"v5_32_8888", withMasks(layout(H::V5, 32, C::Bitfields), {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
         true},
        {"v5_32_rgb_alpha", withMasks(layout(H::V5, 32), {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), true},
        {"info_rle8", layout(H::Info, 8, C::Rle8), false},
        {"info_rle4", layout(H::Info, 4, C::Rle4), false},
        {"info_rle8_deltas",
         [&] {
             auto l = layout(H::Info, 8, C::Rle8);
             l.rleSkipsIndexZero = true;
             return l;
         }(),
         false,
         "pixels the RLE stream passes over: Qt leaves them as uninitialised memory, we give palette entry "
         "0"},
        {"info_rle4_deltas",
         [&] {
             auto l = layout(H::Info, 4, C::Rle4);
             l.rleSkipsIndexZero = true;
             return l;
         }(),
         false,
         "pixels the RLE stream passes over: Qt leaves them as uninitialised memory, we give palette entry "
         "0"},
        {"info_24_top_down",
         [&] {
             auto l = layout(H::Info, 24);
             l.topDown = true;
             return l;
         }(),
         false},
        {"info_8_top_down",
         [&] {
             auto l = layout(H::Info, 8);
             l.topDown = true;
             return l;
         }(),
         false},
        {"info_8_colours_used",
         [&] {
             auto l = layout(H::Info, 8);
             // In a BMP header 0 stands for the full palette, 256 entries at 8 bits, so a reader
             // must not take it as an empty one.
             l.coloursUsed = 0;
             return l;
         }(),
         false},
        {"info_24_gap",
         [&] {
             auto l = layout(H::Info, 24);
             l.gap = 10;
             return l;
         }(),
         false},
    };
    for (const B& b : all) {
        add(
            cases, std::string("bmp_") + b.name,
            [=] {
                const bool indexed = b.layout.bitCount <= 8;
                // Layouts of up to 8 bits store palette indices and need a picture whose colours
                // fit the palette; the others take noise, with alpha where the row asks for it.
                return bmpFile(
                    indexed ? fewColours(b.layout.bitCount >= 8 ? 8 : b.layout.bitCount) : noise(b.alpha),
                    b.layout);
            },
            correctNarrowBmpChannels, b.knownDifference);
    }
    // RLE as ImageMagick writes it: the last run of a row reaches past the width.
    for (const int bits : {8, 4}) {
        // Four widths in a row cover every remainder of a division by 4: 149 leaves 1, 150 leaves
        // 2, 151 leaves 3 and 152 none.
        for (int width = 149; width <= 152; ++width) {
            // The capture by value also copies the layout helper, which is a local of this
            // function and is called only when the file is made.
            add(cases, "bmp_rle" + std::to_string(bits) + "_padded_rows_" + std::to_string(width), [=] {
                BmpLayout l = layout(H::Info, bits, bits == 8 ? C::Rle8 : C::Rle4);
                l.rlePaddedRows = true;
                return bmpFile(fewColours(bits, false, width), l);
            });
        }
    }
}

}  // namespace

// Cheap to call for most cases, as their files are encoded later by the stored functions; only the
// two files that must be refused are built here.
std::vector<Case> generatedCases()
{
    std::vector<Case> cases;
    pngCases(cases);
    jpegCases(cases);
    tiffCases(cases);
    gifCases(cases);
    webpCases(cases);
    bmpCases(cases);
    return cases;
}

}  // namespace reference
