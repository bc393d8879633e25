// Our decoders against the reader they replaced: Qt's image reader, taken
// the way the program used to take it (format by content, orientation left
// alone, first frame, partly transparent pixels over white). Every picture
// must come out with the same pixels, except for the corrections we made on
// purpose:
// - 16-bit samples become round(v / 257) (Qt's own reduction is not the same
//   in every layout);
// - channels of 5 and 6 bits in BMP files become round(v x 255 / max), where
//   Qt shifts them (white was 248, 252, 248);
// - damaged files (cut short, failed checksums) are errors here, where Qt
//   often showed what it had.
// Files: the samples, the fuzz corpus, the hostile tables, and generated
// files of every format and layout. Every difference on the found files has
// its reason in reference_cases.cpp; the test prints them all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "compare/reference_cases.h"
#include "input/decode.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using testpics::Bytes;

// The program's conversions, written out here apart from the decoders' own
// integer forms: round(v / 257) for a 16-bit sample, round(c a / 255) +
// 255 - a for a channel laid over white. Neither quotient is ever halfway
// (257 and 255 are odd).
std::uint32_t eightBits(std::uint32_t sample16)
{
    return static_cast<std::uint32_t>(std::lround(sample16 / 257.0));
}

std::uint32_t overWhite(std::uint32_t c, std::uint32_t a)
{
    return static_cast<std::uint32_t>(std::lround(c * a / 255.0)) + 255 - a;
}

TColor overWhite(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return overWhite(r, a) | overWhite(g, a) << 8 | overWhite(b, a) << 16;
}

// Qt's picture, converted as the program converted it, with the 16-bit
// correction applied; nothing when Qt refuses the file.
std::optional<Picture> viaQt(const Bytes& bytes)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;

    Picture picture(image.width(), image.height());
    const bool deep = image.depth() == 64 || image.format() == QImage::Format_Grayscale16;
    // Deep layouts are read as QRgba64 words; grey and RGBX forms are widened first.
    if (deep && image.format() != QImage::Format_RGBA64 &&
        image.format() != QImage::Format_RGBA64_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGBA64);
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!deep && !premultiplied) image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        TColor* out = picture.row(y);
        for (int x = 0; x < image.width(); ++x) {
            if (deep) {
                const QRgba64 c = reinterpret_cast<const QRgba64*>(image.constScanLine(y))[x];
                if (image.format() == QImage::Format_RGBA64_Premultiplied) {
                    // As the 8-bit premultiplied case below, after the 16-bit reduction.
                    const std::uint32_t white = 255 - eightBits(c.alpha());
                    const auto add = [white](std::uint32_t v) {
                        return std::min<std::uint32_t>(eightBits(v) + white, 255);
                    };
                    out[x] = add(c.red()) | add(c.green()) << 8 | add(c.blue()) << 16;
                } else {
                    out[x] = overWhite(eightBits(c.red()), eightBits(c.green()), eightBits(c.blue()),
                                       eightBits(c.alpha()));
                }
            } else if (premultiplied) {
                // Premultiplied channels already hold round(c a / 255); white's share is added.
                const QRgb c = image.pixel(x, y);
                const std::uint32_t white = 255 - static_cast<std::uint32_t>(qAlpha(c));
                const auto add = [white](int v) {
                    return std::min<std::uint32_t>(static_cast<std::uint32_t>(v) + white, 255);
                };
                out[x] = add(qRed(c)) | add(qGreen(c)) << 8 | add(qBlue(c)) << 16;
            } else {
                const QRgb c = image.pixel(x, y);
                out[x] =
                    overWhite(static_cast<std::uint32_t>(qRed(c)), static_cast<std::uint32_t>(qGreen(c)),
                              static_cast<std::uint32_t>(qBlue(c)), static_cast<std::uint32_t>(qAlpha(c)));
            }
        }
    }
    return picture;
}

std::optional<Picture> viaUs(const Bytes& bytes, std::string& error)
{
    try {
        return decodePictureBytes(bytes, "file");
    } catch (const Error& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::string pixelText(int x, int y, TColor pixel)
{
    char text[48];
    std::snprintf(text, sizeof text, "pixel (%d, %d): %06X", x, y, pixel);
    return text;
}

// "" when equal, else where the first pixel differs. Pixels that `gaps`
// marks are left out: Qt's picture holds leftover memory there.
std::string difference(const Picture& ours, const Picture& theirs, const std::vector<bool>* gaps = nullptr)
{
    if (ours.width() != theirs.width() || ours.height() != theirs.height()) {
        return "size " + std::to_string(ours.width()) + "x" + std::to_string(ours.height()) +
               " against Qt's " + std::to_string(theirs.width()) + "x" + std::to_string(theirs.height());
    }
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(ours.width()) +
                            static_cast<std::size_t>(x);
            if (gaps && (*gaps)[at]) continue;
            if (ours.pixel(x, y) != theirs.pixel(x, y)) {
                char theirsText[8];
                std::snprintf(theirsText, sizeof theirsText, "%06X", theirs.pixel(x, y));
                return pixelText(x, y, ours.pixel(x, y)) + " against Qt's " + theirsText;
            }
        }
    }
    return {};
}

// Where an RLE stream passes over pixels, our picture is measured by what we
// give there, palette entry 0, and Qt's only where the stream writes: never by
// whether Qt's leftovers happen to match. "" when both hold.
std::string differenceBesideGaps(const Picture& ours, const Picture& theirs, const reference::RleGaps& gaps)
{
    const std::string written = difference(ours, theirs, &gaps.passedOver);
    if (!written.empty()) return written;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(ours.width()) +
                            static_cast<std::size_t>(x);
            if (gaps.passedOver[at] && ours.pixel(x, y) != gaps.entryZero) {
                char entryText[8];
                std::snprintf(entryText, sizeof entryText, "%06X", gaps.entryZero);
                return pixelText(x, y, ours.pixel(x, y)) +
                       ", which the RLE stream passes over, is not palette entry 0, " + entryText;
            }
        }
    }
    return {};
}

// A valid file of any layout: both read it, with the same pixels.
void expectSamePixelsAsQt(const reference::Case& c)
{
    const testpics::Bytes bytes = c.fileBytes();
    std::string error;
    const std::optional<Picture> ours = viaUs(bytes, error);
    if (!c.refusal.empty()) {
        // Damaged on purpose: refused here, whatever Qt shows of it.
        EXPECT_FALSE(ours) << "read a damaged file";
        EXPECT_THAT(error, ::testing::HasSubstr(c.refusal));
        return;
    }
    std::optional<Picture> theirs = viaQt(bytes);
    if (!c.knownDifference.empty()) {
        // Listed on purpose: we must read it; Qt's picture is not the measure.
        ASSERT_TRUE(ours) << error;
        std::printf("known difference, %s: %s\n", c.name.c_str(), c.knownDifference.c_str());
        return;
    }
    ASSERT_TRUE(theirs) << "Qt cannot read it";
    if (c.correct) c.correct(bytes, *theirs);
    ASSERT_TRUE(ours) << error;
    EXPECT_EQ(difference(*ours, *theirs), "");
}

// Every generated file, in one process; a failure names its file.
TEST(QtReference, SamePixelsAsQt)
{
    for (const reference::Case& c : reference::generatedCases()) {
        SCOPED_TRACE(c.name);
        expectSamePixelsAsQt(c);
    }
}

// Files from outside our writers, many of them damaged. Each difference from
// Qt needs its reason: a listed one for the file by name, or, for a damaged
// file only Qt shows, a rule that knows the cause our error names. A listed
// file that no longer differs in the listed way fails too, so the list stays
// the true one for the release notes.
TEST(QtReferenceFound, EveryDifferenceHasItsReason)
{
    using reference::Outcome;
    std::map<std::string, const reference::FoundDifference*> listed;
    for (const reference::FoundDifference& d : reference::foundDifferences()) listed[d.caseName] = &d;
    std::map<Outcome, int> counts;
    for (const reference::Case& c : reference::foundCases()) {
        std::string error;
        const std::optional<Picture> ours = viaUs(c.bytes, error);
        std::optional<Picture> theirs = viaQt(c.bytes);
        if (theirs && c.correct) c.correct(c.bytes, *theirs);
        const std::optional<reference::RleGaps> gaps =
            ours && theirs ? reference::rleGaps(c.bytes) : std::nullopt;
        std::string detail = gaps             ? differenceBesideGaps(*ours, *theirs, *gaps)
                             : ours && theirs ? difference(*ours, *theirs)
                             : ours           ? ""
                                              : error;
        // Pixels Qt leaves unwritten always differ, whatever its leftovers are.
        std::string gapReason;
        if (gaps && detail.empty()) {
            gapReason = gaps->reason;
            detail = std::to_string(std::count(gaps->passedOver.begin(), gaps->passedOver.end(), true)) +
                     " pixels the RLE stream passes over";
        }
        const Outcome outcome = ours && theirs ? (detail.empty() ? Outcome::Same : Outcome::PixelsDiffer)
                                : theirs       ? Outcome::OnlyQtReads
                                : ours         ? Outcome::OnlyWeRead
                                               : Outcome::NeitherReads;
        ++counts[outcome];

        const auto entry = listed.find(c.name);
        std::string reason;
        if (entry != listed.end()) {
            EXPECT_STREQ(reference::outcomeName(outcome), reference::outcomeName(entry->second->outcome))
                << c.name << " is listed: " << entry->second->reason << "\n"
                << detail;
            reason = entry->second->reason;
            listed.erase(entry);
        } else if (!gapReason.empty()) {
            reason = gapReason;
        } else if (outcome == Outcome::OnlyQtReads) {
            reason = reference::refusalReason(c.bytes, error);
            EXPECT_NE(reason, "") << c.name << ": only Qt reads it, and no rule knows our error: " << error;
        } else if (outcome != Outcome::Same && outcome != Outcome::NeitherReads) {
            ADD_FAILURE() << c.name << ": " << reference::outcomeName(outcome)
                          << ", and no reason is listed\n"
                          << detail;
        }
        if (outcome != Outcome::Same && outcome != Outcome::NeitherReads) {
            std::printf("%s: %s%s%s\n    %s\n", c.name.c_str(), reference::outcomeName(outcome),
                        detail.empty() ? "" : ", ", detail.c_str(), reason.c_str());
        }
    }
    for (const auto& [name, d] : listed)
        ADD_FAILURE() << name << " is listed, but no found file has that name";
    std::printf(
        "found files: %d the same, %d with other pixels, %d read only by Qt, %d only by us, %d by neither\n",
        counts[Outcome::Same], counts[Outcome::PixelsDiffer], counts[Outcome::OnlyQtReads],
        counts[Outcome::OnlyWeRead], counts[Outcome::NeitherReads]);
}

}  // namespace
