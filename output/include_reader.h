#pragma once
// Reading a C include file back into the grey picture it holds, so that a
// developer can check a file before flashing it.
//
// The layout, one line each, CR LF or LF line ends:
//   /*  Picture from SOURCE  */
//   const char NAME[] =
//   {
//      DX,    DY,  /* dx, dy */
//   (empty)
//   /* Y   0 */ B, B, ...        one line per row, DY lines, numbered 0 up
//    };
//   /*
//   ...                          DY drawing lines of DX characters from ".+oM"
//   */
// Data bytes pack four 2-bit pixel codes each, the first pixel in the lowest
// bits, as one run over all rows; a byte stands on the line of the row where
// its fourth pixel lies, and a last partial byte follows on the last row line,
// so there are exactly ceil(DX * DY / 4) of them. Code 0 is white (255, "."),
// 1 light grey (170, "+"), 2 dark grey (85, "o"), 3 black (0, "M").
// Trailing blanks are ignored, so a file that an editor trimmed still reads.
// dorvi-convert may write another C type than "const char" (any that
// isSafeCType accepts) and other layouts (pixel_layout.h); a file in any
// layout but the window's names it in a comment line after the first,
// "/* 2 bpp, msb first, rows byte-aligned, codes W0 L1 D2 B3 */". Then the
// data lines are labelled "/* Y n */" for rows, "/* X n */" for columns and
// "/* P n */" for pages, each holding the bytes completed in that line; with
// two planes each plane's lines follow a comment line
// "/* plane 0: the low bit of each code */" ("plane 1: the high bit");
// with 16-bit sizes the size line holds the low and high byte of each side,
// "144,   1,    44,   1,  /* dx, dy: low byte, high byte */".
// A file whose last partial byte is missing, as writers without it leave
// it, still reads: those pixels come from the drawing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/grey_levels.h"
#include "output/include_format.h"
#include "output/pixel_layout.h"

// A file that is not in the layout above, or whose parts disagree. The message
// is "line N: what", N counted from 1.
class EIncludeFormatError : public Error {
public:
    EIncludeFormatError(std::size_t line, const std::string& what);
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

struct IncludeFile {
    std::string sourceName;    // as written in line 1
    std::string cType;         // as written in line 2, before the name
    std::string arrayName;     // as written in line 2
    PixelLayout layout;        // as line 2 names it, or as expected
    bool layoutNamed = false;  // line 2 names the layout
    GreyPicture grey;
    int pixelsFromDrawing = 0;  // the pixels of a missing last partial byte
};

// Parses the whole text; throws EIncludeFormatError at the first line that
// does not fit, or when data, size line and drawing disagree. A file that
// names its layout is read in it, and must name `expected` when one is given;
// a file that names none is read in `expected`, or else in the window's.
IncludeFile readIncludeText(std::string_view text, const std::optional<PixelLayout>& expected);
