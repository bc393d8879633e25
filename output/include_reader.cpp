#include "output/include_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "output/include_format.h"
#include "output/include_writer.h"

namespace {

// The text as numbered lines, each without its line end and trailing blanks,
// split off one at a time as the parser asks for them: nothing is held per
// line, so a file of millions of empty lines fails at its first line at the
// cost of that line alone.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}

    bool atEnd() const { return rest_.empty(); }
    // The number (from 1) of the line that next() returns, or of the end.
    std::size_t number() const { return taken_ + 1; }
    std::string_view next()
    {
        if (atEnd()) fail("the file ends early");
        const auto [line, after] = split(rest_);
        rest_ = after;
        ++taken_;
        return line;
    }
    [[noreturn]] void fail(const std::string& what) const { throw EIncludeFormatError(number(), what); }
    [[noreturn]] void failPrevious(const std::string& what) const { throw EIncludeFormatError(taken_, what); }

private:
    // The first line of `text` and what follows its line end. A final line
    // end leaves nothing behind it, so it opens no further line.
    static std::pair<std::string_view, std::string_view> split(std::string_view text)
    {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        const std::string_view after =
            end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        return {line, after};
    }

    std::string_view rest_;
    std::size_t taken_ = 0;
};

void skipBlanks(std::string_view& s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

bool take(std::string_view& s, std::string_view expected)
{
    if (!s.starts_with(expected)) return false;
    s.remove_prefix(expected.size());
    return true;
}

// A decimal number after optional blanks; nine digits at most, so it fits an int.
bool takeNumber(std::string_view& s, int& value)
{
    skipBlanks(s);
    std::size_t digits = 0;
    int v = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') {
        if (digits == 9) return false;
        v = v * 10 + (s[digits] - '0');
        ++digits;
    }
    if (digits == 0) return false;
    s.remove_prefix(digits);
    value = v;
    return true;
}

std::string quoted(std::string_view s)
{
    // Appended, not "\"" + ...: GCC 12 warns of an overlap (-Wrestrict) that
    // cannot happen when it inlines the insertion at the front.
    std::string text(1, '"');
    text.append(s).push_back('"');
    return text;
}

}  // namespace

EIncludeFormatError::EIncludeFormatError(std::size_t line, const std::string& what)
    : Error("line " + std::to_string(line) + ": " + what), line_(line)
{
}

namespace {

// The layout comment of line 2, when there is one: the layout it names,
// which must be `expected` when one is given; else `expected` or the window's.
PixelLayout readLayoutLine(Lines& lines, std::string_view& line, const std::optional<PixelLayout>& expected,
                           IncludeFile& result)
{
    if (!line.starts_with("/* ")) {
        result.layoutNamed = false;
        return expected ? *expected : kWindowLayout;
    }
    const std::optional<PixelLayout> named = parseLayoutHeaderLine(line);
    if (!named) lines.failPrevious(quoted(line) + " names no layout of this reader");
    if (expected && *named != *expected)
        lines.failPrevious("the file holds " + layoutDescription(*named) + ", not " +
                           layoutDescription(*expected));
    result.layoutNamed = true;
    line = lines.next();
    return *named;
}

// "DX,  DY,  /* dx, dy */", or with two size bytes each side as its low and
// high byte and "/* dx, dy: low byte, high byte */".
std::pair<int, int> readSizeLine(Lines& lines, int sizeBytes)
{
    std::string_view line = lines.next();
    if (sizeBytes == 0) {
        // "/* dx, dy: DX, DY, not in the data */"
        int dx = 0;
        int dy = 0;
        if (!take(line, "/* dx, dy: ") || !takeNumber(line, dx) || !take(line, ", ") ||
            !takeNumber(line, dy) || line != ", not in the data */")
            lines.failPrevious("expected " + quoted("/* dx, dy: DX, DY, not in the data */") +
                               " as the size line");
        return {dx, dy};
    }
    int values[4] = {};
    const int count = 2 * sizeBytes;
    bool sizeOk = true;
    for (int i = 0; i < count && sizeOk; ++i) sizeOk = takeNumber(line, values[i]) && take(line, ",");
    skipBlanks(line);
    if (sizeBytes == 2) {
        if (!sizeOk || line != "/* dx, dy: low byte, high byte */")
            lines.failPrevious("expected " + quoted("DX, DX,  DY, DY,  /* dx, dy: low byte, high byte */") +
                               " as the size line");
        for (const int v : values) {
            if (v > 255) lines.failPrevious("size byte " + std::to_string(v) + " is above 255");
        }
        return {values[0] + 256 * values[1], values[2] + 256 * values[3]};
    }
    if (!sizeOk || line != "/* dx, dy */")
        lines.failPrevious("expected " + quoted("DX,  DY,  /* dx, dy */") + " as the size line");
    // An array of bytes would hold such a side cut to its low byte.
    for (int i = 0; i < 2; ++i) {
        if (values[i] > 255)
            lines.failPrevious("the side " + std::to_string(values[i]) +
                               " does not fit one size byte (such files are written with 16-bit sizes)");
    }
    return {values[0], values[1]};
}

// Lines 1 to 5 (6 with a layout comment): the source comment, the layout,
// the declaration, "{", the size line and the empty line. Returns the size
// line's width and height.
std::pair<int, int> readHeader(Lines& lines, IncludeFile& result, const std::optional<PixelLayout>& expected)
{
    std::string_view line = lines.next();
    if (!take(line, "/*  Picture from ") || !line.ends_with("  */"))
        lines.failPrevious("expected the comment " + quoted("/*  Picture from SOURCE  */") +
                           " naming the source");
    line.remove_suffix(4);
    result.sourceName = std::string(line);

    line = lines.next();
    result.layout = readLayoutLine(lines, line, expected, result);
    const bool declaration = line.ends_with("[] =");
    if (declaration) line.remove_suffix(4);
    const std::size_t nameStart = line.find_last_of(' ') + 1;
    if (!declaration || nameStart == 0 || !isSafeCType(line.substr(0, nameStart - 1)))
        lines.failPrevious("expected the declaration " + quoted("const char NAME[] =") + " of the array");
    result.cType = std::string(line.substr(0, nameStart - 1));
    result.arrayName = std::string(line.substr(nameStart));

    if (lines.next() != "{") lines.failPrevious("expected \"{\" opening the array");
    const std::pair<int, int> size = readSizeLine(lines, result.layout.sizeBytes);
    if (lines.next() != "") lines.failPrevious("expected an empty line before the data");
    return size;
}

// A level the data do not give; the drawing fills it in.
constexpr std::uint8_t kFromDrawing = 0xFF;

struct LineNames {
    const char* label;  // "Y", "X" or "P"
    const char* what;   // "row", "column" or "page"
};

LineNames lineNames(Scan scan)
{
    if (scan == Scan::Columns) return {"X", "column"};
    if (scan == Scan::Pages) return {"P", "page"};
    return {"Y", "row"};
}

// The bytes of the data lines of every plane, in order; never more than
// `expectedBytes`.
std::vector<std::uint8_t> readDataLines(Lines& lines, const PixelLayout& layout, int dx, int dy,
                                        const LayoutGeometry& geometry, std::vector<std::size_t>& lineOfByte)
{
    const std::uint64_t expectedBytes = geometry.totalBytes;
    const LineNames names = lineNames(layout.scan);
    std::vector<std::uint8_t> data;
    for (int plane = 0; plane < layout.planes; ++plane) {
        if (layout.planes == 2) {
            const char* comment = plane == 0 ? "/* plane 0: the low bit of each code */"
                                             : "/* plane 1: the high bit of each code */";
            if (lines.next() != comment) lines.failPrevious("expected " + quoted(comment));
        }
        for (std::uint64_t n = 0; n < geometry.lines; ++n) {
            std::string_view line = lines.next();
            int number = -1;
            if (!take(line, "/* ") || !take(line, names.label) || !takeNumber(line, number) ||
                static_cast<std::uint64_t>(number) != n) {
                lines.failPrevious(
                    "expected " + quoted(std::string("/* ") + names.label + " " + std::to_string(n) + " */") +
                    " and the data bytes of " + names.what + " " + std::to_string(n));
            }
            skipBlanks(line);
            if (!take(line, "*/"))
                lines.failPrevious("expected " + quoted("*/") + " after the " + names.what + " number");
            for (skipBlanks(line); !line.empty(); skipBlanks(line)) {
                int value = 0;
                if (!takeNumber(line, value) || !take(line, ","))
                    lines.failPrevious("expected data bytes, each followed by a comma");
                if (value > 255) lines.failPrevious("data byte " + std::to_string(value) + " is above 255");
                if (data.size() == expectedBytes) {
                    lines.failPrevious("more data bytes than the " + std::to_string(expectedBytes) +
                                       " that the " + std::to_string(dx) + "x" + std::to_string(dy) +
                                       " pixels of the size line need");
                }
                data.push_back(static_cast<std::uint8_t>(value));
                lineOfByte.push_back(lines.number() - 1);
            }
        }
    }
    return data;
}

// " };" after the data, and a count of bytes that covers every pixel: all of
// them, or all but a last partial byte.
void checkDataEnd(Lines& lines, const std::vector<std::uint8_t>& data, int dx, int dy,
                  const LayoutGeometry& geometry)
{
    std::string_view line = lines.next();
    skipBlanks(line);
    if (line != "};") {
        lines.failPrevious(geometry.lines == 0 ? "expected \" };\" closing the array"
                                               : "expected \" };\" after the data line of the last row");
    }
    const std::uint64_t expectedBytes = geometry.totalBytes;
    const bool lastPartial = geometry.lines * geometry.strideBits % 8 != 0;
    // Writers that drop the last partial byte leave one byte short; the
    // drawing still shows those pixels.
    const bool tailMissing = lastPartial && data.size() + 1 == expectedBytes;
    if (data.size() != expectedBytes && !tailMissing) {
        lines.failPrevious(std::to_string(data.size()) + " data bytes for the " + std::to_string(dx) + "x" +
                           std::to_string(dy) + " pixels of the size line, expected " +
                           std::to_string(expectedBytes));
    }
}

// The data lines and " };": the level of every pixel, in row order; the
// pixels of a missing last partial byte are kFromDrawing.
std::vector<std::uint8_t> readData(Lines& lines, const PixelLayout& layout, int dx, int dy)
{
    // Checked before anything is allocated: the data must hold every pixel,
    // so a picture is never larger than eight times the bytes actually read.
    const LayoutGeometry geometry = layoutGeometry(layout, dx, dy);
    // The line of each data byte, so that a fault in one is named by its line.
    std::vector<std::size_t> lineOfByte;
    const std::vector<std::uint8_t> data = readDataLines(lines, layout, dx, dy, geometry, lineOfByte);
    checkDataEnd(lines, data, dx, dy, geometry);

    const std::vector<std::uint16_t> values = unpackedValues(data, layout, dx, dy);
    // Packed again from the values, the data differ only in bits no pixel uses.
    const std::string again = packedValues(values, layout, dx, dy);
    // Every position no pixel takes holds white's code, so that a panel shows white there.
    const unsigned white = layout.codes[kWhiteLevel];
    const std::string padding = white == 0 ? "0" : "white's code " + std::to_string(white);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (static_cast<unsigned char>(again[i]) == data[i]) continue;
        if (i + 1 == geometry.totalBytes)
            throw EIncludeFormatError(lineOfByte[i],
                                      "the unused bits of the last data byte are not " + padding);
        throw EIncludeFormatError(lineOfByte[i], "the unused bits of data byte " + std::to_string(i + 1) +
                                                     " (the padding of a line) are not " + padding);
    }

    const std::array<std::uint8_t, 256> levelOfValue = levelsOfCodes(layout);
    std::vector<std::uint8_t> levels(values.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (values[i] & kMissingBits) {
            levels[i] = kFromDrawing;
            continue;
        }
        levels[i] = levelOfValue[values[i]];
        if (levels[i] == kMaxLevels) {
            const int x = static_cast<int>(i % static_cast<std::size_t>(dx));
            const int y = static_cast<int>(i / static_cast<std::size_t>(dx));
            const std::uint64_t byte = pixelByte(layout, dx, dy, x, y);
            throw EIncludeFormatError(
                byte < lineOfByte.size() ? lineOfByte[static_cast<std::size_t>(byte)] : lines.number() - 1,
                "pixel " + std::to_string(x + 1) + " of row " + std::to_string(y) + " holds " +
                    std::to_string(values[i]) + ", which is no code of " + layoutDescription(layout));
        }
    }
    return levels;
}

// The drawing and what may follow it; every character must agree with the
// data, and gives the levels that the data lack.
void readDrawing(Lines& lines, std::vector<std::uint8_t>& levels, int dx, int dy, int count)
{
    if (lines.next() != "/*") lines.failPrevious("expected \"/*\" opening the drawing");
    for (int y = 0; y < dy; ++y) {
        const std::string_view line = lines.next();
        if (line.size() != static_cast<std::size_t>(dx)) {
            lines.failPrevious("drawing row " + std::to_string(y) + " has " + std::to_string(line.size()) +
                               " characters, the size line says " + std::to_string(dx));
        }
        for (std::size_t x = 0; x < line.size(); ++x) {
            const std::uint8_t level = levelOfDrawing(line[x], count);
            const auto column = [x] { return "column " + std::to_string(x + 1); };
            if (level == kMaxLevels)
                lines.failPrevious(column() + ": " + quoted(line.substr(x, 1)) +
                                   " is not a drawing character of " + drawingCharacters(count));
            std::uint8_t& dataLevel = levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(dx) + x];
            if (dataLevel == kFromDrawing) dataLevel = level;
            if (level != dataLevel) {
                lines.failPrevious(column() + ": " + quoted(line.substr(x, 1)) + " in the drawing, " +
                                   quoted(std::string(1, drawingCharacter(count, dataLevel))) +
                                   " in the data");
            }
        }
    }
    if (lines.next() != "*/") lines.failPrevious("expected \"*/\" closing the drawing");
    while (!lines.atEnd()) {
        if (lines.next() != "") lines.failPrevious("unexpected text after the drawing");
    }
}

}  // namespace

IncludeFile readIncludeText(std::string_view text, const std::optional<PixelLayout>& expected)
{
    Lines lines(text);
    IncludeFile result;
    const auto [dx, dy] = readHeader(lines, result, expected);
    std::vector<std::uint8_t> levels = readData(lines, result.layout, dx, dy);
    result.pixelsFromDrawing = static_cast<int>(std::count(levels.begin(), levels.end(), kFromDrawing));
    readDrawing(lines, levels, dx, dy, result.layout.levels);
    result.grey.resize(dx, dy);
    std::copy(levels.begin(), levels.end(), result.grey.row(0));
    return result;
}
