#pragma once
// The files of the comparison against Qt's reader: generated ones of every
// format and layout (valid, so both must read them, and a few damaged ones we
// must refuse), and found ones (the samples, the fuzz corpus, the hostile
// tables), with the reason for every difference we make on purpose there.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/picture.h"
#include "support/test_image.h"

namespace reference {

struct Case {
    std::string name;  // letters, digits and "_" only
    testpics::Bytes bytes;
    // Applies the corrections we made on purpose to Qt's picture of `bytes`.
    std::function<void(const testpics::Bytes& bytes, Picture& qtPicture)> correct;
    // Why our pixels differ from Qt's on purpose (Qt refuses the file, or
    // gives what no file holds); empty when they must be the same.
    std::string knownDifference = {};
    // A damaged file we must refuse whatever Qt shows: a part of our error.
    std::string refusal = {};
    // Makes the bytes when the test runs (generated cases), so that listing
    // or running one test does not encode every file.
    std::function<testpics::Bytes()> make = {};

    testpics::Bytes fileBytes() const { return make ? make() : bytes; }
};

std::vector<Case> generatedCases();
std::vector<Case> foundCases();

// What reading one file came to, ours against Qt's.
enum class Outcome { Same, PixelsDiffer, OnlyQtReads, OnlyWeRead, NeitherReads };

const char* outcomeName(Outcome outcome);

// A found file on which we differ from Qt on purpose, and why.
struct FoundDifference {
    std::string caseName;
    Outcome outcome;
    std::string reason;
};

// Every found file that differs, by name, except the damaged files we refuse
// for a cause refusalReason names. The list is exact: a file listed here
// that no longer differs in the listed way is a failure too.
const std::vector<FoundDifference>& foundDifferences();

// Why we refuse a found file that Qt shows, recognised by its format and the
// cause our error names (data that ends early, corrupt data); empty when no
// rule knows the cause.
std::string refusalReason(const testpics::Bytes& bytes, const std::string& error);

// The pixels a BMP file's RLE stream passes over (deltas, an end of line or
// of the picture before the last pixel). Qt leaves them as uninitialised
// memory, so its picture there changes from run to run and says nothing; we
// give them palette entry 0.
struct RleGaps {
    std::vector<bool> passedOver;  // top row first
    TColor entryZero;              // palette entry 0 of the file
    const char* reason;            // why our picture differs from Qt's there
};

// Nothing for a file that is no RLE bitmap, or whose stream writes every pixel.
std::optional<RleGaps> rleGaps(const testpics::Bytes& bytes);

// Qt shifts the channels of 16- and 32-bit BMP files that are narrower than
// 8 bits (5 bits: v << 3); we scale them as round(v x 255 / max). Applied to
// any BMP, it changes only the pictures whose masks are narrow.
void correctNarrowBmpChannels(const testpics::Bytes& bytes, Picture& qtPicture);

}  // namespace reference
