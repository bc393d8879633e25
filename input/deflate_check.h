#pragma once
// The checks zlib makes at each deflate block header, for an inflater that
// does not make them all: ISA-L takes Huffman codes that leave bit patterns
// unused, which zlib refuses (but for a code of one symbol of length 1 and an
// empty distance code, which zlib takes too). Finding the next header means
// decoding every symbol before it, so the check walks the whole stream; it
// writes nothing. Where it refuses a stream zlib would take (a distance code
// ISA-L accepted but that never holds), the PNG only goes to libpng, whose
// verdict holds.

#include <cstddef>
#include <cstdint>
#include <vector>

class DeflateCheck {
public:
    DeflateCheck();

    // The next bytes of the zlib stream, from its two header bytes on. They
    // are walked as far as they surely reach; the rest waits for more.
    void feed(const std::uint8_t* data, std::size_t count);
    // Once the inflater found the stream's end: whether every block passed,
    // the last one ending within the bytes fed.
    bool finish();
    bool failed() const { return failed_; }

    // One entry of a decoding table (public for the tables' builders).
    struct Entry {
        enum Kind : std::uint8_t { kNoCode, kLiterals, kSymbol, kSubtable };
        std::uint16_t value;  // literals: how many; symbol: it; subtable: its first index
        std::uint8_t bits;    // the codes' length in all; subtable: its index bits
        Kind kind;
    };
    struct Table {
        unsigned rootBits = 0;
        std::vector<Entry> entries;
    };

private:
    enum class State { ZlibHeader, BlockHeader, Stored, Coded, Done };

    void walk(std::size_t end);
    bool blockHeader();
    bool dynamicTables();
    bool codedSymbols(std::size_t end);
    std::uint64_t peek() const;

    std::vector<std::uint8_t> buffer_;  // the bytes not yet walked past
    std::uint64_t bit_ = 0;             // the position in buffer_, in bits
    std::uint64_t inflated_ = 0;        // the bytes the stream has given so far
    std::uint32_t storedLeft_ = 0;
    State state_ = State::ZlibHeader;
    bool final_ = false;  // the current block is the last
    bool failed_ = false;
    const Table* literals_ = nullptr;
    const Table* distances_ = nullptr;
    Table codeLengths_;  // the tables of the current block's header, kept to keep their room
    Table dynamicLiterals_;
    Table dynamicDistances_;
};
