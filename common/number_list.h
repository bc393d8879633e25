#pragma once
// Numbers as the options take them and the messages quote them: "191,127,63".

#include <string>

template <typename Range>
std::string commaList(const Range& values)
{
    std::string text;
    for (const auto v : values) {
        if (!text.empty()) text += ',';
        text += std::to_string(static_cast<int>(v));
    }
    return text;
}
