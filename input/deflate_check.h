#pragma once
// The checks zlib makes at a deflate block header, for an inflater that does
// not make them all: ISA-L takes Huffman codes that leave bit patterns
// unused, which zlib refuses (but for a code of one symbol of length 1 and an
// empty distance code, which zlib takes too). ISA-L's inflater is stopped at
// the end of every block (input/inflate.cpp), so that each header is checked
// where it starts, without decoding the symbols a second time.

#include <cstddef>
#include <cstdint>

enum class HeaderVerdict { Passed, Refused, NeedsMore };

// A block header lies within this many bytes of the byte it starts in.
constexpr std::size_t kBlockHeaderReach = 512;

// The block header that starts `bit` bits (0 to 7) into `bytes`, of which
// `count` are the stream's; NeedsMore where it reaches past them.
HeaderVerdict checkBlockHeader(const std::uint8_t* bytes, std::size_t count, unsigned bit);
