#include "output/include_writer.h"
// The include file, every line ended by CR LF, 8-bit bytes written as held:
//
//   /*  Picture from SOURCE  */
//   const char NAME[] =
//   {
//   WWWW,  HHHH,  /* dx, dy */
//   (empty line)
//   /* Y   0 */144,
//   /* Y   1 */191,  65,
//    };
//   /*
//   ..+oMM            one character per pixel (include_format.h)
//   Mo+..+
//   */
//   (empty line)
//
// Trailing blanks matter: the "const char" line, the "{" line, each "NNN, "
// data byte and the closing "*/" line end with one blank, and " };" starts
// with one.
//
// Each pixel is a 2-bit code (include_format.h). Four codes make a byte, the first in the lowest bits
// (in the highest with BitOrder::Msb). dorvi-convert may put another C type in place of "const char".
// The pixels run on across row ends, so a byte sits on the line of the row
// that holds its fourth pixel; a row line can hold no byte at all. When the
// pixel count is not a multiple of 4, the last pixels still make one byte
// (higher bits 0) at the end of the last row line, so that no pixel is lost.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "common/errors.h"
#include "common/file_io.h"
#include "common/names.h"
#include "output/include_format.h"

namespace {

// Names an array cannot take, so that the file compiles as C and as C++ after
// the standard headers a firmware source includes beside it. Names that start
// with "_" and an upper-case letter or with "__" are caught by the
// reserved-name rule, which also covers the predefined macros.
//
// Keywords of C99, C11 and C23, plus `asm`, which compilers accept as one.
constexpr std::string_view kCKeywords[] = {
    "alignas",       "alignof",       "asm",      "auto",     "bool",         "break",  "case",    "char",
    "const",         "constexpr",     "continue", "default",  "do",           "double", "else",    "enum",
    "extern",        "false",         "float",    "for",      "goto",         "if",     "inline",  "int",
    "long",          "nullptr",       "register", "restrict", "return",       "short",  "signed",  "sizeof",
    "static",        "static_assert", "struct",   "switch",   "thread_local", "true",   "typedef", "typeof",
    "typeof_unqual", "union",         "unsigned", "void",     "volatile",     "while"};
// Keywords and alternative tokens of C++ up to C++20.
constexpr std::string_view kCxxKeywords[] = {
    "and",       "and_eq",       "bitand",     "bitor",     "catch",     "char8_t",
    "char16_t",  "char32_t",     "class",      "co_await",  "co_return", "co_yield",
    "compl",     "concept",      "const_cast", "consteval", "constinit", "decltype",
    "delete",    "dynamic_cast", "explicit",   "export",    "friend",    "mutable",
    "namespace", "new",          "noexcept",   "not",       "not_eq",    "operator",
    "or",        "or_eq",        "private",    "protected", "public",    "reinterpret_cast",
    "requires",  "static_cast",  "template",   "this",      "throw",     "try",
    "typeid",    "typename",     "using",      "virtual",   "wchar_t",   "xor",
    "xor_eq"};
// Macros of <stdio.h>, <stddef.h>, <errno.h>, <stdlib.h>, <assert.h>,
// <stdarg.h>, <setjmp.h> and <stdnoreturn.h>: the declaration would expand them.
constexpr std::string_view kHeaderMacros[] = {
    "assert",     "BUFSIZ",       "EDOM",         "EILSEQ",       "EOF",       "ERANGE",
    "errno",      "EXIT_FAILURE", "EXIT_SUCCESS", "FILENAME_MAX", "FOPEN_MAX", "L_tmpnam",
    "MB_CUR_MAX", "noreturn",     "NULL",         "offsetof",     "RAND_MAX",  "SEEK_CUR",
    "SEEK_END",   "SEEK_SET",     "setjmp",       "stderr",       "stdin",     "stdout",
    "TMP_MAX",    "va_arg",       "va_copy",      "va_end",       "va_start"};
// Types of <stddef.h>, <stdio.h>, <stdarg.h> and <stdint.h>: a second meaning of the name.
constexpr std::string_view kHeaderTypes[] = {
    "FILE",     "fpos_t",      "int8_t",    "int16_t",   "int32_t", "int64_t", "intmax_t",
    "intptr_t", "max_align_t", "nullptr_t", "ptrdiff_t", "size_t",  "uint8_t", "uint16_t",
    "uint32_t", "uint64_t",    "uintmax_t", "uintptr_t", "va_list"};
// The program's entry and the namespace of every C++ header. Functions of the
// library are left out: they clash only in a unit that includes their header,
// and renaming them would break sources that use a picture called clock or
// time by that name.
constexpr std::string_view kEverywhere[] = {"main", "std"};

bool isTakenName(std::string_view id)
{
    for (const auto& list :
         {std::span<const std::string_view>(kCKeywords), std::span<const std::string_view>(kCxxKeywords),
          std::span<const std::string_view>(kHeaderMacros), std::span<const std::string_view>(kHeaderTypes),
          std::span<const std::string_view>(kEverywhere)}) {
        if (std::find(list.begin(), list.end(), id) != list.end()) return true;
    }
    return false;
}

bool isIdentChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isReserved(std::string_view name)
{
    return name.size() >= 2 && name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'));
}

// The source name as it may stand inside the first line's comment. A blank is
// put between every "*" and "/" that would touch, whichever comes first, so
// that overlapping runs such as "*/*" or "/*/" are safe too. The text around it
// ends and begins with blanks, so no pair can form across its edges.
std::string commentSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = '?';
        if (!out.empty() && ((out.back() == '*' && c == '/') || (out.back() == '/' && c == '*'))) out += ' ';
        out += c;
    }
    return out;
}

// `value` right-aligned in `width` places; a longer number is written whole.
void appendRight(std::string& out, int value, int width)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto len = static_cast<int>(end - digits);
    if (len < width) out.append(static_cast<std::size_t>(width - len), ' ');
    out.append(digits, end);
}

constexpr std::string_view kCrLf = "\r\n";

}  // namespace

std::string safeArrayName(std::string_view name)
{
    std::string id(name);
    for (char& c : id) {
        if (!isIdentChar(c)) c = '_';
    }
    if (id.empty()) return "mypicture";
    if ((id[0] >= '0' && id[0] <= '9') || isTakenName(id) || isReserved(id)) id.insert(0, "pic_");
    return id;
}

std::string arrayNameFor(std::string_view includePath)
{
    return safeArrayName(baseNameOf(includePath));
}

bool isSafeCType(std::string_view type)
{
    bool anyWord = false;
    bool wordStart = true;
    for (const char c : type) {
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        if (!isIdentChar(c)) return false;
        if (wordStart && c >= '0' && c <= '9') return false;
        wordStart = false;
        anyWord = true;
    }
    return anyWord;
}

std::string includeText(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                        const IncludeLayout& layout)
{
    if (!isSafeCType(layout.cType)) throw Error("\"" + layout.cType + "\" is no C type for the array");
    const int width = grey.width();
    const int height = grey.height();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    std::string out;
    // Five characters a data byte plus the drawing, the row lines and the fixed lines.
    out.reserve(pixels * 9 / 4 + static_cast<std::size_t>(height) * 16 + sourceName.size() + 160);

    out += "/*  Picture from ";
    out += commentSafe(sourceName);
    out += "  */";
    out += kCrLf;
    out += layout.cType;
    out += ' ';
    out += safeArrayName(arrayName);
    out += "[] = ";
    out += kCrLf;
    out += "{ ";
    out += kCrLf;
    appendRight(out, width, 4);
    out += ",  ";
    appendRight(out, height, 4);
    out += ",  /* dx, dy */";
    out += kCrLf;

    const std::string bytes = packedBytes(grey, layout.bitOrder);
    const auto appendByte = [&](std::size_t i) {
        appendRight(out, static_cast<unsigned char>(bytes[i]), 3);
        out += ", ";
    };
    std::size_t written = 0;
    for (int y = 0; y < height; ++y) {
        out += kCrLf;
        out += "/* Y ";
        appendRight(out, y, 3);
        out += " */";
        // The bytes whose fourth pixel lies in this row or above.
        const std::size_t complete = static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(width) / 4;
        for (; written < complete; ++written) appendByte(written);
    }
    // The last partial byte follows on the last row's line.
    for (; written < bytes.size(); ++written) appendByte(written);

    out += kCrLf;
    out += " };";
    out += kCrLf;
    out += "/*";
    out += kCrLf;
    out += drawingText(grey, kCrLf);
    out += "*/ ";
    out += kCrLf;
    out += kCrLf;
    return out;
}

void writeIncludeFile(const std::string& includePath, const GreyPicture& grey, std::string_view sourceName)
{
    writeFileBytes(includePath, includeText(grey, sourceName, arrayNameFor(includePath)));
}
