#pragma once
// The icon file reader (stub interface; implementation to follow).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/picture.h"

inline constexpr std::size_t kIconBufSize = 524288;

// One 16-byte directory entry, fields as stored.
struct IconDirEntry {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t colors = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
};

class IconReader {
public:
    enum class ReadResult { Read, TooLarge, NoEntries };

    IconReader();

    // Zeroes IconBuf, reads the whole file into it with one block read and takes
    // the entry count. Throws EInOutError for failed file steps. TooLarge and
    // NoEntries are the refusals that the window answers with a beep.
    ReadResult readFile(const std::string& path);
    // The same from bytes in memory (tests, fuzzing); more than IconBuf holds is TooLarge.
    ReadResult readBytes(std::span<const std::uint8_t> bytes);

    // Entries of the last file read; 0 before the first or after a refusal.
    int count() const;
    IconDirEntry entry(int index) const;
    std::string itemText(int index) const;
    std::string statusText(int index) const;
    // Sizes `dst` for the entry and draws it (white where nothing is decoded).
    void decodeEntry(int index, Picture& dst) const;

    std::span<const std::uint8_t> buffer() const;
    std::optional<std::size_t> iconDir() const { return IconDir; }

private:
    std::unique_ptr<std::uint8_t[]> IconBuf;
    std::optional<std::size_t> IconDir;
    int count_ = 0;
};
