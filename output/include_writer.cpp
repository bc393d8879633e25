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
//
// dorvi-convert's other layouts (pixel_layout.h) change only these parts:
//   line 2     a comment naming the layout, the declaration moving to line 3:
//              /* 2 bpp, msb first, rows byte-aligned, codes W3 L2 D1 B0 */
//   size line  with 16-bit sizes each side as its low and high byte:
//              " 144,   1,    44,   1,  /* dx, dy: low byte, high byte */"
//   data       one line per scan line, labelled "/* Y   n */" for rows,
//              "/* X   n */" for columns, "/* P   n */" for pages, holding
//              the bytes completed in it (a last partial byte on the last);
//              with two planes, "/* plane 0: the low bit of each code */"
//              before plane 0's lines and "/* plane 1: ..." before plane 1's.
// The window's layout writes none of them, so its files stay as they were.

#include <algorithm>
#include <array>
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
// The program's entry and the namespace of every C++ header.
constexpr std::string_view kEverywhere[] = {"main", "std"};
// The functions of the C standard library: the standard reserves their names
// for external linkage, which a file-scope array has, and GCC declares most
// of them as built-ins without any header ("round", "printf", "memcpy").
constexpr std::string_view kLibraryFunctions[] = {
    "abort",      "abs",           "acos",          "acosf",      "acosh",        "acoshf",     "acoshl",
    "acosl",      "aligned_alloc", "asctime",       "asin",       "asinf",        "asinh",      "asinhf",
    "asinhl",     "asinl",         "at_quick_exit", "atan",       "atan2",        "atan2f",     "atan2l",
    "atanf",      "atanh",         "atanhf",        "atanhl",     "atanl",        "atexit",     "atof",
    "atoi",       "atol",          "atoll",         "bsearch",    "btowc",        "calloc",     "cbrt",
    "cbrtf",      "cbrtl",         "ceil",          "ceilf",      "ceill",        "clearerr",   "clock",
    "copysign",   "copysignf",     "copysignl",     "cos",        "cosf",         "cosh",       "coshf",
    "coshl",      "cosl",          "ctime",         "difftime",   "div",          "erf",        "erfc",
    "erfcf",      "erfcl",         "erff",          "erfl",       "exit",         "exp",        "exp2",
    "exp2f",      "exp2l",         "expf",          "expl",       "expm1",        "expm1f",     "expm1l",
    "fabs",       "fabsf",         "fabsl",         "fclose",     "fdim",         "fdimf",      "fdiml",
    "feof",       "ferror",        "fflush",        "fgetc",      "fgetpos",      "fgets",      "fgetwc",
    "fgetws",     "floor",         "floorf",        "floorl",     "fma",          "fmaf",       "fmal",
    "fmax",       "fmaxf",         "fmaxl",         "fmin",       "fminf",        "fminl",      "fmod",
    "fmodf",      "fmodl",         "fopen",         "fprintf",    "fputc",        "fputs",      "fputwc",
    "fputws",     "fread",         "free",          "freopen",    "frexp",        "frexpf",     "frexpl",
    "fscanf",     "fseek",         "fsetpos",       "ftell",      "fwide",        "fwprintf",   "fwrite",
    "fwscanf",    "getc",          "getchar",       "getenv",     "gets",         "getwc",      "getwchar",
    "gmtime",     "hypot",         "hypotf",        "hypotl",     "ilogb",        "ilogbf",     "ilogbl",
    "isalnum",    "isalpha",       "isblank",       "iscntrl",    "isdigit",      "isgraph",    "islower",
    "isprint",    "ispunct",       "isspace",       "isupper",    "iswalnum",     "iswalpha",   "iswblank",
    "iswcntrl",   "iswctype",      "iswdigit",      "iswgraph",   "iswlower",     "iswprint",   "iswpunct",
    "iswspace",   "iswupper",      "iswxdigit",     "isxdigit",   "labs",         "ldexp",      "ldexpf",
    "ldexpl",     "ldiv",          "lgamma",        "lgammaf",    "lgammal",      "llabs",      "lldiv",
    "llrint",     "llrintf",       "llrintl",       "llround",    "llroundf",     "llroundl",   "localeconv",
    "localtime",  "log",           "log10",         "log10f",     "log10l",       "log1p",      "log1pf",
    "log1pl",     "log2",          "log2f",         "log2l",      "logb",         "logbf",      "logbl",
    "logf",       "logl",          "longjmp",       "lrint",      "lrintf",       "lrintl",     "lround",
    "lroundf",    "lroundl",       "malloc",        "mblen",      "mbrlen",       "mbrtowc",    "mbsinit",
    "mbsrtowcs",  "mbstowcs",      "mbtowc",        "memchr",     "memcmp",       "memcpy",     "memmove",
    "memset",     "mktime",        "modf",          "modff",      "modfl",        "nan",        "nanf",
    "nanl",       "nearbyint",     "nearbyintf",    "nearbyintl", "nextafter",    "nextafterf", "nextafterl",
    "nexttoward", "nexttowardf",   "nexttowardl",   "perror",     "pow",          "powf",       "powl",
    "printf",     "putc",          "putchar",       "puts",       "putwc",        "putwchar",   "qsort",
    "quick_exit", "raise",         "rand",          "realloc",    "remainder",    "remainderf", "remainderl",
    "remove",     "remquo",        "remquof",       "remquol",    "rename",       "rewind",     "rint",
    "rintf",      "rintl",         "round",         "roundf",     "roundl",       "scalbln",    "scalblnf",
    "scalblnl",   "scalbn",        "scalbnf",       "scalbnl",    "scanf",        "setbuf",     "setlocale",
    "setvbuf",    "signal",        "sin",           "sinf",       "sinh",         "sinhf",      "sinhl",
    "sinl",       "snprintf",      "sprintf",       "sqrt",       "sqrtf",        "sqrtl",      "srand",
    "sscanf",     "strcat",        "strchr",        "strcmp",     "strcoll",      "strcpy",     "strcspn",
    "strerror",   "strftime",      "strlen",        "strncat",    "strncmp",      "strncpy",    "strpbrk",
    "strrchr",    "strspn",        "strstr",        "strtod",     "strtof",       "strtok",     "strtol",
    "strtold",    "strtoll",       "strtoul",       "strtoull",   "strxfrm",      "swprintf",   "swscanf",
    "system",     "tan",           "tanf",          "tanh",       "tanhf",        "tanhl",      "tanl",
    "tgamma",     "tgammaf",       "tgammal",       "time",       "timespec_get", "tmpfile",    "tmpnam",
    "tolower",    "toupper",       "towctrans",     "towlower",   "towupper",     "trunc",      "truncf",
    "truncl",     "ungetc",        "ungetwc",       "vfprintf",   "vfscanf",      "vfwprintf",  "vfwscanf",
    "vprintf",    "vscanf",        "vsnprintf",     "vsprintf",   "vsscanf",      "vswprintf",  "vswscanf",
    "vwprintf",   "vwscanf",       "wcrtomb",       "wcscat",     "wcschr",       "wcscmp",     "wcscoll",
    "wcscpy",     "wcscspn",       "wcsftime",      "wcslen",     "wcsncat",      "wcsncmp",    "wcsncpy",
    "wcspbrk",    "wcsrchr",       "wcsrtombs",     "wcsspn",     "wcsstr",       "wcstod",     "wcstof",
    "wcstok",     "wcstol",        "wcstold",       "wcstoll",    "wcstombs",     "wcstoul",    "wcstoull",
    "wcsxfrm",    "wctob",         "wctomb",        "wctrans",    "wctype",       "wmemchr",    "wmemcmp",
    "wmemcpy",    "wmemmove",      "wmemset",       "wprintf",    "wscanf",
};
// What GCC's default GNU modes (Arduino's too) add: the predefined macros
// linux and unix (1), and the built-ins of <strings.h>.
constexpr std::string_view kGnuNames[] = {"linux", "unix", "index", "rindex", "bzero", "bcmp", "bcopy"};

bool isTakenName(std::string_view id)
{
    for (const auto& list :
         {std::span<const std::string_view>(kCKeywords), std::span<const std::string_view>(kCxxKeywords),
          std::span<const std::string_view>(kHeaderMacros), std::span<const std::string_view>(kHeaderTypes),
          std::span<const std::string_view>(kEverywhere),
          std::span<const std::string_view>(kLibraryFunctions),
          std::span<const std::string_view>(kGnuNames)}) {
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

// Each byte's text "  0, " to "255, ", five characters each, in one buffer:
// a copy of five characters costs less than converting the number each time.
constexpr std::size_t kByteTextSize = 5;
constexpr auto kByteTexts = [] {
    std::array<char, 256 * kByteTextSize> texts{};
    for (std::size_t v = 0; v < 256; ++v) {
        char* t = texts.data() + v * kByteTextSize;
        t[0] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
        t[1] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
        t[2] = static_cast<char>('0' + v % 10);
        t[3] = ',';
        t[4] = ' ';
    }
    return texts;
}();

void appendByte(std::string& out, unsigned char value)
{
    out.append(kByteTexts.data() + value * kByteTextSize, kByteTextSize);
}

// What begins each data line: "/* Y   0 */" for rows, X for columns, P for pages.
const char* lineLabel(Scan scan)
{
    return scan == Scan::Rows ? "/* Y " : scan == Scan::Columns ? "/* X " : "/* P ";
}

}  // namespace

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
    const PixelLayout& pixels = layout.pixels;
    requireValidLayout(pixels);
    const int width = grey.width();
    const int height = grey.height();
    if (!sidesFit(pixels, width, height)) {
        throw Error("the size line holds sides up to " + std::to_string(maxSide(pixels)) +
                    ", the picture is " + std::to_string(width) + "x" + std::to_string(height));
    }
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const LayoutGeometry geometry = layoutGeometry(pixels, width, height);
    const std::string bytes = packedBytes(grey, pixels);

    std::string out;
    // Five characters a data byte, the drawing, the line labels and the fixed lines.
    out.reserve(bytes.size() * 5 + pixelCount + static_cast<std::size_t>(height) * 2 +
                static_cast<std::size_t>(geometry.lines) * 13 * static_cast<std::size_t>(pixels.planes) +
                sourceName.size() + 256);

    out += "/*  Picture from ";
    out += commentSafe(sourceName);
    out += "  */";
    out += kCrLf;
    if (pixels != kWindowLayout) {
        out += layoutHeaderLine(pixels);
        out += kCrLf;
    }
    out += layout.cType;
    out += ' ';
    out += safeArrayName(arrayName);
    out += "[] = ";
    out += kCrLf;
    out += "{ ";
    out += kCrLf;
    if (pixels.sizeBytes == 0) {
        // No size bytes in the data, but the reader and the user still learn the size.
        out += "/* dx, dy: ";
        out += std::to_string(width);
        out += ", ";
        out += std::to_string(height);
        out += ", not in the data */";
    } else if (pixels.sizeBytes == 2) {
        appendRight(out, width & 255, 4);
        out += ", ";
        appendRight(out, width >> 8, 3);
        out += ",  ";
        appendRight(out, height & 255, 4);
        out += ", ";
        appendRight(out, height >> 8, 3);
        out += ",  /* dx, dy: low byte, high byte */";
    } else {
        appendRight(out, width, 4);
        out += ",  ";
        appendRight(out, height, 4);
        out += ",  /* dx, dy */";
    }
    out += kCrLf;

    const char* label = lineLabel(pixels.scan);
    std::size_t written = 0;
    for (int plane = 0; plane < pixels.planes; ++plane) {
        if (pixels.planes == 2) {
            out += kCrLf;
            out += plane == 0 ? "/* plane 0: the low bit of each code */"
                              : "/* plane 1: the high bit of each code */";
        }
        const auto planeStart =
            static_cast<std::size_t>(static_cast<std::uint64_t>(plane) * geometry.planeBytes);
        for (std::uint64_t line = 0; line < geometry.lines; ++line) {
            out += kCrLf;
            out += label;
            appendRight(out, static_cast<int>(line), 3);
            out += " */";
            // The bytes completed in this line; the last line takes a partial byte too.
            const std::size_t through =
                planeStart + static_cast<std::size_t>(geometry.bytesThroughLine(line));
            for (; written < through; ++written) appendByte(out, static_cast<unsigned char>(bytes[written]));
        }
    }

    out += kCrLf;
    out += " };";
    out += kCrLf;
    out += "/*";
    out += kCrLf;
    out += drawingText(grey, kCrLf, pixels.levels);
    out += "*/ ";
    out += kCrLf;
    out += kCrLf;
    return out;
}

void writeIncludeFile(const std::string& includePath, const GreyPicture& grey, std::string_view sourceName)
{
    writeFileBytes(includePath, includeText(grey, sourceName, arrayNameFor(includePath)));
}
