#pragma once
// Streaming inflate of a zlib stream (RFC 1950: a 2-byte header, deflate
// blocks, the Adler-32 of the inflated bytes), and the CRC-32 of PNG chunks.
// ISA-L's inflater where the build found it, zlib otherwise; the web build
// and machines without ISA-L take zlib. Both check the Adler-32 at the end of
// the stream, and each block header ISA-L reads gets the checks zlib makes
// (input/deflate_check.h), so that both refuse the same streams.

#include <cstddef>
#include <cstdint>
#include <memory>

enum class InflateEngine { Isal, Zlib };

// The engine new inflaters use: ISA-L where built with it. A test may choose
// zlib while no decode runs, to hold both to the same pixels.
InflateEngine& inflateEngine();
bool inflateEngineAvailable(InflateEngine engine);

class Inflater {
public:
    enum class Status {
        More,   // the output is full or the input used up; the stream goes on
        End,    // the stream ended and its checksum is right
        Error,  // damaged data, or a wrong checksum
    };
    virtual ~Inflater() = default;

    // The next input; the previous must be used up. The bytes must stay put
    // until they are used up.
    virtual void setInput(const std::uint8_t* data, std::size_t count) = 0;
    virtual std::size_t inputLeft() const = 0;
    // Inflates into `out`, at most `count` bytes; `written` tells how many.
    virtual Status inflate(std::uint8_t* out, std::size_t count, std::size_t& written) = 0;
};

// A zlib stream's inflater by the chosen engine.
std::unique_ptr<Inflater> makeInflater();

// The CRC-32 of PNG chunks (and of gzip), continued from `crc` (0 to start).
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t count);
