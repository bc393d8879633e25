/*
 * Cuts names out of a path as plain text, without touching the file system; the icon test builds
 * on the extension scan.
 */
#include "common/names.h"

namespace {
bool isSeparator(char c)
{
    return c == '/' || c == '\\' || c == ':';
}
}  // namespace

std::string fileNamePart(std::string_view path)
{
    // i is one past the character tested, so the unsigned count ends at 0 without wrapping; "a/"
    // gives "".
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) return std::string(path.substr(i));
    }
    return std::string(path);
}

std::string baseNameOf(std::string_view path)
{
    std::string name = fileNamePart(path);
    // With no dot, find gives npos and substr keeps the whole name.
    return name.substr(0, name.find('.'));
}

std::string extensionOf(std::string_view path)
{
    for (std::size_t i = path.size(); i > 0; --i) {
        char c = path[i - 1];
        if (isSeparator(c)) return {};
        if (c == '.') return std::string(path.substr(i - 1));
    }
    return {};
}

bool isIconPath(std::string_view path)
{
    std::string ext = extensionOf(path);
    for (char& c : ext) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return ext == ".ICO";
}
