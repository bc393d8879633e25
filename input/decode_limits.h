#pragma once
// The bounds every decode is held to, in one place and named as libjpeg-turbo
// names its own: a huge or hostile file fails with a clear message instead of
// exhausting memory or time, the same in the window and the command line.

#include <cstdint>

struct DecodeLimits {
    // The largest declared picture, checked before anything is allocated:
    // 512 MiB at 4 bytes a pixel, about 128 megapixels.
    std::int64_t maxPixels = std::int64_t{128} << 20;
    // What the buffers of whole pictures may hold at once in the process (the
    // memory budget), and libjpeg's cap on a progressive file's coefficients.
    // A single TIFF strip buffer may take twice it: a decoded strip of the
    // largest picture at 16-bit RGBA.
    std::uint64_t maxMemory = std::uint64_t{512} << 20;
    // Scans of a progressive JPEG. About ten is usual; each is a pass over the
    // whole coefficient buffer, so thousands of tiny scans would keep us busy
    // for minutes.
    int scanLimit = 100;
    // How far a stream that cannot seek (a pipe) is buffered: the compressed
    // data of the largest picture fits, and /dev/zero cannot take all memory.
    std::uint64_t maxStreamBytes = std::uint64_t{1} << 30;
};

// The limits in force, one set for the process. A test lowers the stream
// limit to reach it with a small stream, while no other decode runs.
DecodeLimits& decodeLimits();
