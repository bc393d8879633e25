#pragma once
// Deflate streams written bit by bit (RFC 1951), for PNG data no compressor
// writes: Huffman codes that leave patterns unused or take too many, blocks
// of each type one after another. And the table of such streams that the PNG
// tests and the fuzz seeds share.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "support/bytes.h"
#include "support/png_file.h"

namespace testpics {

// Bits in the order deflate packs them: the first in the lowest bit of each
// byte; Huffman codes from their first (highest) bit on (3.1.1).
class DeflateBits {
public:
    void put(unsigned value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    void code(unsigned code, unsigned length)
    {
        for (unsigned i = length; i-- > 0;) bit((code >> i) & 1);
    }
    void toByte() { used_ = 0; }
    const Bytes& bytes() const { return bytes_; }

private:
    void bit(unsigned b)
    {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | b << used_);
        used_ = (used_ + 1) % 8;
    }
    Bytes bytes_;
    unsigned used_ = 0;
};

// The canonical codes of `lengths` (3.2.2), assigned as the rule does even
// where the lengths make no complete code.
inline std::vector<unsigned> canonicalCodes(const std::vector<unsigned>& lengths)
{
    unsigned count[16] = {};
    for (unsigned l : lengths) ++count[l];
    count[0] = 0;
    unsigned next[16] = {};
    for (unsigned len = 1, code = 0; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
    std::vector<unsigned> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    return codes;
}

// A block's symbols: literals and end-of-block, a length symbol followed by
// its distance symbol. None of the tables' symbols here has extra bits.
using Symbols = std::vector<unsigned>;

inline void storedBlock(DeflateBits& bits, bool last, const Bytes& data)
{
    bits.put(last, 1);
    bits.put(0, 2);
    bits.toByte();
    bits.put(static_cast<unsigned>(data.size()), 16);
    bits.put(~static_cast<unsigned>(data.size()) & 0xFFFF, 16);
    for (std::uint8_t b : data) bits.put(b, 8);
}

inline void codedSymbols(DeflateBits& bits, const std::vector<unsigned>& literalLengths,
                         const std::vector<unsigned>& distanceLengths, const Symbols& symbols)
{
    const std::vector<unsigned> literals = canonicalCodes(literalLengths);
    const std::vector<unsigned> distances = canonicalCodes(distanceLengths);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        bits.code(literals[symbols[i]], literalLengths[symbols[i]]);
        if (symbols[i] > 256) {
            ++i;
            bits.code(distances[symbols[i]], distanceLengths[symbols[i]]);
        }
    }
    bits.code(literals[256], literalLengths[256]);
}

inline void fixedBlock(DeflateBits& bits, bool last, const Symbols& symbols)
{
    std::vector<unsigned> literalLengths(288, 8);
    std::fill(literalLengths.begin() + 144, literalLengths.begin() + 256, 9);
    std::fill(literalLengths.begin() + 256, literalLengths.begin() + 280, 7);
    bits.put(last, 1);
    bits.put(1, 2);
    codedSymbols(bits, literalLengths, std::vector<unsigned>(30, 5), symbols);
}

// A dynamic block's codes, each as symbol -> length (the rest 0). The code
// length code encodes every length by itself, without repeats.
struct DynamicCodes {
    std::map<unsigned, unsigned> codeLengthCode;
    std::map<unsigned, unsigned> literals;  // up to the last with a length, at least 257
    std::map<unsigned, unsigned> distances;
    unsigned distanceCount = 1;
};

inline void dynamicBlock(DeflateBits& bits, bool last, const DynamicCodes& codes, const Symbols& symbols)
{
    const auto spread = [](const std::map<unsigned, unsigned>& m, unsigned size) {
        std::vector<unsigned> v(size, 0);
        for (const auto& [symbol, length] : m) v[symbol] = length;
        return v;
    };
    const unsigned literalCount = std::max(257u, codes.literals.rbegin()->first + 1);
    const std::vector<unsigned> literals = spread(codes.literals, literalCount);
    const std::vector<unsigned> distances = spread(codes.distances, codes.distanceCount);
    const std::vector<unsigned> codeLengths = spread(codes.codeLengthCode, 19);
    const std::vector<unsigned> codeLengthCodes = canonicalCodes(codeLengths);
    bits.put(last, 1);
    bits.put(2, 2);
    bits.put(literalCount - 257, 5);
    bits.put(codes.distanceCount - 1, 5);
    bits.put(19 - 4, 4);
    for (unsigned s : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15})
        bits.put(codeLengths[s], 3);
    for (const std::vector<unsigned>* lengths : {&literals, &distances})
        for (unsigned l : *lengths) bits.code(codeLengthCodes[l], codeLengths[l]);
    codedSymbols(bits, literals, distances, symbols);
}

// The blocks in a zlib stream: its header, and the Adler-32 of `inflated`.
inline Bytes zlibStream(const DeflateBits& blocks, const Bytes& inflated)
{
    // Sized at once: GCC 12 takes an insert after a 2-byte list for an overflow.
    Bytes stream(2 + blocks.bytes().size());
    stream[0] = 0x78;  // deflate, a 32 KiB window
    stream[1] = 0x01;  // the check bits
    std::copy(blocks.bytes().begin(), blocks.bytes().end(), stream.begin() + 2);
    putBe32(stream,
            static_cast<std::uint32_t>(adler32(1, inflated.data(), static_cast<uInt>(inflated.size()))));
    return stream;
}

// A 4 x 2 grey PNG of 8 bits whose IDAT is `stream` (ten bytes of rows when inflated).
inline Bytes fourByTwoGreyPng(const Bytes& stream)
{
    Bytes file(kPngSignature.begin(), kPngSignature.end());
    Bytes header;
    putBe32(header, 4);
    putBe32(header, 2);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    for (const Bytes& chunk : {pngChunk("IHDR", header), pngChunk("IDAT", stream), pngChunk("IEND", {})})
        file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// The rows of the 4 x 2 files below: filter 0, then black pixels.
inline const Bytes kFourByTwoRows(10, 0);

struct HuffmanCodeCase {
    const char* name;
    Bytes stream;       // a zlib stream inflating to kFourByTwoRows where it is sound
    const char* error;  // zlib's refusal, or "" where zlib takes it
};

inline std::vector<HuffmanCodeCase> huffmanCodeCases()
{
    const Symbols tenZeros(10, 0);
    const auto oneBlock = [](const DynamicCodes& codes, const Symbols& symbols) {
        DeflateBits bits;
        dynamicBlock(bits, true, codes, symbols);
        return zlibStream(bits, kFourByTwoRows);
    };
    // A literal code of 0 and end-of-block alone, 2 bits each: half its patterns are no code.
    const DynamicCodes twoOfFour{{{0, 1}, {2, 1}}, {{0, 2}, {256, 2}}, {}, 1};
    DeflateBits third;
    storedBlock(third, false, Bytes(5, 0));
    fixedBlock(third, false, Symbols(5, 0));
    dynamicBlock(third, true, twoOfFour, {});
    // Complete with codes of 1 to 15 bits: end-of-block's is read through a subtable.
    DynamicCodes longCodes{{}, {{256, 15}}, {}, 1};
    for (unsigned s = 0; s < 15; ++s) longCodes.literals[s] = s + 1;
    for (unsigned l = 0; l < 16; ++l) longCodes.codeLengthCode[l] = 4;
    return {
        {"a literal code of two 2-bit codes", oneBlock(twoOfFour, tenZeros), "invalid literal/lengths set"},
        {"a code length code with a pattern of no code",
         oneBlock({{{0, 1}, {1, 2}}, {{0, 1}, {256, 1}}, {}, 1}, tenZeros), "invalid code lengths set"},
        {"a sparse literal code",
         oneBlock({{{0, 1}, {1, 2}, {3, 2}}, {{0, 1}, {255, 3}, {256, 3}}, {}, 1}, tenZeros),
         "invalid literal/lengths set"},
        {"a literal code short of one 15-bit code",
         oneBlock({{{0, 1}, {1, 2}, {15, 2}}, {{0, 1}, {256, 15}}, {}, 1}, tenZeros),
         "invalid literal/lengths set"},
        {"an incomplete distance code",
         oneBlock({{{0, 1}, {1, 2}, {2, 2}}, {{0, 1}, {256, 2}, {257, 2}}, {{0, 2}, {1, 2}}, 2}, tenZeros),
         "invalid distances set"},
        {"the incomplete code in a third block, after a stored and a fixed one",
         zlibStream(third, kFourByTwoRows), "invalid literal/lengths set"},
        {"a distance code of one 1-bit code, which zlib takes",
         oneBlock({{{0, 1}, {1, 2}, {2, 2}}, {{0, 1}, {256, 2}, {257, 2}}, {{0, 1}}, 1},
                  {0, 257, 0, 257, 0, 257, 0}),
         ""},
        {"no distance code at all, which zlib takes",
         oneBlock({{{0, 1}, {1, 1}}, {{0, 1}, {256, 1}}, {}, 1}, tenZeros), ""},
        {"codes of 1 to 15 bits", oneBlock(longCodes, tenZeros), ""},
    };
}

}  // namespace testpics
