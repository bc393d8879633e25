#include "output/include_reader.h"

#include <algorithm>
#include <cstdint>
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

// Lines 1 to 5: the source comment, the declaration, "{", the size line and
// the empty line. Returns the size line's width and height.
std::pair<int, int> readHeader(Lines& lines, IncludeFile& result)
{
    std::string_view line = lines.next();
    if (!take(line, "/*  Picture from ") || !line.ends_with("  */"))
        lines.failPrevious("expected the comment " + quoted("/*  Picture from SOURCE  */") +
                           " naming the source");
    line.remove_suffix(4);
    result.sourceName = std::string(line);

    line = lines.next();
    const bool declaration = line.ends_with("[] =");
    if (declaration) line.remove_suffix(4);
    const std::size_t nameStart = line.find_last_of(' ') + 1;
    if (!declaration || nameStart == 0 || !isSafeCType(line.substr(0, nameStart - 1)))
        lines.failPrevious("expected the declaration " + quoted("const char NAME[] =") + " of the array");
    result.cType = std::string(line.substr(0, nameStart - 1));
    result.arrayName = std::string(line.substr(nameStart));

    if (lines.next() != "{") lines.failPrevious("expected \"{\" opening the array");

    int dx = 0;
    int dy = 0;
    line = lines.next();
    bool sizeOk = takeNumber(line, dx) && take(line, ",") && takeNumber(line, dy) && take(line, ",");
    skipBlanks(line);
    if (!sizeOk || line != "/* dx, dy */")
        lines.failPrevious("expected " + quoted("DX,  DY,  /* dx, dy */") + " as the size line");

    if (lines.next() != "") lines.failPrevious("expected an empty line before the data");
    return {dx, dy};
}

// A level the data do not give; the drawing fills it in.
constexpr std::uint8_t kFromDrawing = 0xFF;

// The bytes of the row lines, in order; never more than `expectedBytes`.
std::vector<std::uint8_t> readRowLines(Lines& lines, int dx, int dy, std::uint64_t expectedBytes)
{
    std::vector<std::uint8_t> data;
    for (int y = 0; y < dy; ++y) {
        std::string_view line = lines.next();
        int rowNumber = -1;
        if (!take(line, "/* Y") || !takeNumber(line, rowNumber) || rowNumber != y) {
            lines.failPrevious("expected " + quoted("/* Y " + std::to_string(y) + " */") +
                               " and the data bytes of row " + std::to_string(y));
        }
        skipBlanks(line);
        if (!take(line, "*/")) lines.failPrevious("expected " + quoted("*/") + " after the row number");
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
        }
    }
    return data;
}

// " };" after the rows, and a count of bytes that covers every pixel: all of
// them, or all but a last partial byte, whose unused bits must be 0 when given.
void checkDataEnd(Lines& lines, const std::vector<std::uint8_t>& data, int dx, int dy, BitOrder order)
{
    std::string_view line = lines.next();
    skipBlanks(line);
    if (line != "};") {
        lines.failPrevious(dy == 0 ? "expected \" };\" closing the array"
                                   : "expected \" };\" after the data line of the last row");
    }
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(dx) * static_cast<std::uint64_t>(dy);
    const std::uint64_t expectedBytes = (pixelCount + 3) / 4;
    const unsigned leftover = static_cast<unsigned>(pixelCount % 4);
    // Writers that drop the last partial byte leave one byte short; the
    // drawing still shows those pixels.
    const bool tailMissing = leftover != 0 && data.size() + 1 == expectedBytes;
    if (data.size() != expectedBytes && !tailMissing) {
        lines.failPrevious(std::to_string(data.size()) + " data bytes for the " + std::to_string(dx) + "x" +
                           std::to_string(dy) + " pixels of the size line, expected " +
                           std::to_string(expectedBytes));
    }
    if (leftover != 0 && !tailMissing) {
        unsigned unused = 0;
        for (unsigned i = leftover; i < 4; ++i) unused |= 3u << codeShift(order, i);
        if ((data.back() & unused) != 0)
            lines.failPrevious("the unused bits of the last data byte are not 0");
    }
}

// The row lines and " };": the level of every pixel, in row order; the
// pixels of a missing last partial byte are kFromDrawing.
std::vector<std::uint8_t> readData(Lines& lines, int dx, int dy, BitOrder order)
{
    // Checked before anything is allocated: the data must hold every pixel,
    // so a picture is never larger than four times the bytes actually read.
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(dx) * static_cast<std::uint64_t>(dy);
    const std::vector<std::uint8_t> data = readRowLines(lines, dx, dy, (pixelCount + 3) / 4);
    checkDataEnd(lines, data, dx, dy, order);

    std::vector<std::uint8_t> levels(static_cast<std::size_t>(pixelCount));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = i / 4 < data.size()
                        ? levelOfCode((data[i / 4] >> codeShift(order, static_cast<unsigned>(i % 4))) & 3u)
                        : kFromDrawing;
    }
    return levels;
}

// The drawing and what may follow it; every character must agree with the
// data, and gives the levels that the data lack.
void readDrawing(Lines& lines, std::vector<std::uint8_t>& levels, int dx, int dy)
{
    if (lines.next() != "/*") lines.failPrevious("expected \"/*\" opening the drawing");
    for (int y = 0; y < dy; ++y) {
        const std::string_view line = lines.next();
        if (line.size() != static_cast<std::size_t>(dx)) {
            lines.failPrevious("drawing row " + std::to_string(y) + " has " + std::to_string(line.size()) +
                               " characters, the size line says " + std::to_string(dx));
        }
        for (std::size_t x = 0; x < line.size(); ++x) {
            const std::uint8_t level = levelOfDrawing(line[x]);
            const auto column = [x] { return "column " + std::to_string(x + 1); };
            if (level == kLevelCount)
                lines.failPrevious(column() + ": " + quoted(line.substr(x, 1)) +
                                   " is not a drawing character of .+oM");
            std::uint8_t& dataLevel = levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(dx) + x];
            if (dataLevel == kFromDrawing) dataLevel = level;
            if (level != dataLevel) {
                lines.failPrevious(column() + ": " + quoted(line.substr(x, 1)) + " in the drawing, " +
                                   quoted(std::string(1, kGreyLevels[dataLevel].drawing)) + " in the data");
            }
        }
    }
    if (lines.next() != "*/") lines.failPrevious("expected \"*/\" closing the drawing");
    while (!lines.atEnd()) {
        if (lines.next() != "") lines.failPrevious("unexpected text after the drawing");
    }
}

}  // namespace

IncludeFile readIncludeText(std::string_view text, BitOrder order)
{
    Lines lines(text);
    IncludeFile result;
    const auto [dx, dy] = readHeader(lines, result);
    std::vector<std::uint8_t> levels = readData(lines, dx, dy, order);
    result.pixelsFromDrawing = static_cast<int>(std::count(levels.begin(), levels.end(), kFromDrawing));
    readDrawing(lines, levels, dx, dy);
    result.grey.resize(dx, dy);
    std::copy(levels.begin(), levels.end(), result.grey.row(0));
    return result;
}
