#pragma once
// Reads the icon reader's IconBuf and IconDir, state that only tests look at.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "input/icon_reader.h"

struct IconReaderProbe {
    static std::span<const std::uint8_t> buffer(const IconReader& reader)
    {
        return {reader.IconBuf.get(), kIconBufSize};
    }
    static std::optional<std::size_t> iconDir(const IconReader& reader) { return reader.IconDir; }
};
