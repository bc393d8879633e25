#include "input/deflate_check.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The order the code length code's lengths come in.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// Which incomplete codes zlib takes: none for the code length code; for the
// literal/length and distance codes, one symbol of length 1 and no symbol at
// all (whose patterns then fail where they are met, as ISA-L's do too).
enum class Incomplete { Refused, OneOfLengthOneOrNone };

// Whether the canonical code of `lengths` (RFC 1951, 3.2.2) is one zlib
// takes: not over-subscribed, and complete but where `incomplete` allows.
bool acceptedCode(const std::uint8_t* lengths, unsigned symbols, Incomplete incomplete)
{
    unsigned count[16] = {};
    for (unsigned s = 0; s < symbols; ++s) ++count[lengths[s]];
    unsigned longest = 15;
    while (longest > 0 && count[longest] == 0) --longest;
    int left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        left = left * 2 - static_cast<int>(count[len]);
        if (left < 0) return false;
    }
    return left == 0 || (incomplete == Incomplete::OneOfLengthOneOrNone && longest <= 1);
}

// The stream's bits from a position on, the first in the lowest bit; reads
// past the bytes there see zeros, and are told by the position.
class Bits {
public:
    Bits(const std::uint8_t* bytes, std::size_t count, unsigned bit) : position_(bit)
    {
        std::memcpy(bytes_.data(), bytes, std::min(count, kBlockHeaderReach));
    }
    unsigned take(unsigned count)
    {
        const unsigned v = static_cast<unsigned>(peek() & ((1u << count) - 1));
        position_ += count;
        return v;
    }
    // The next 16 bits at least.
    std::uint32_t peek() const
    {
        const std::size_t at = std::min<std::size_t>(position_ >> 3, kBlockHeaderReach);
        const std::uint32_t v = bytes_[at] | unsigned{bytes_[at + 1]} << 8 | unsigned{bytes_[at + 2]} << 16;
        return v >> (position_ & 7);
    }
    void skip(unsigned count) { position_ += count; }
    void toByte() { position_ = (position_ + 7) & ~std::size_t{7}; }
    std::size_t position() const { return position_; }

private:
    std::array<std::uint8_t, kBlockHeaderReach + 4> bytes_{};
    std::size_t position_;
};

// The code length code as a table of the next 7 bits: symbol and length.
struct CodeLengthEntry {
    std::uint8_t symbol = 0;
    std::uint8_t bits = 0;  // 0: no code
};

bool dynamicHeader(Bits& in)
{
    const unsigned literalCount = in.take(5) + 257;
    const unsigned distanceCount = in.take(5) + 1;
    const unsigned codeLengthCount = in.take(4) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;
    std::uint8_t codeLengthLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i)
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.take(3));
    // zlib takes a code length code of no symbol, reads every length as 0 and
    // then refuses the block for its missing end-of-block code: refused here
    // at once, the verdict is the same.
    if (!acceptedCode(codeLengthLengths, 19, Incomplete::Refused)) return false;
    std::array<CodeLengthEntry, 128> table{};
    unsigned code = 0;
    for (unsigned len = 1; len <= 7; ++len) {
        for (unsigned s = 0; s < 19; ++s) {
            if (codeLengthLengths[s] != len) continue;
            unsigned pattern = 0;  // the code's bits as the stream holds them, first bit lowest
            for (unsigned i = 0; i < len; ++i) pattern |= ((code >> (len - 1 - i)) & 1) << i;
            for (unsigned i = pattern; i < 128; i += 1u << len)
                table[i] = {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(len)};
            ++code;
        }
        code <<= 1;
    }

    std::uint8_t lengths[286 + 30] = {};
    const unsigned total = literalCount + distanceCount;
    for (unsigned i = 0; i < total;) {
        const CodeLengthEntry e = table[in.peek() & 127];
        in.skip(e.bits);
        if (e.symbol < 16) {
            lengths[i++] = e.symbol;
            continue;
        }
        std::uint8_t repeated = 0;
        unsigned times = 0;
        if (e.symbol == 16) {
            if (i == 0) return false;
            repeated = lengths[i - 1];
            times = 3 + in.take(2);
        } else if (e.symbol == 17) {
            times = 3 + in.take(3);
        } else {
            times = 11 + in.take(7);
        }
        if (i + times > total) return false;
        std::fill(lengths + i, lengths + i + times, repeated);
        i += times;
    }
    return lengths[256] != 0 && acceptedCode(lengths, literalCount, Incomplete::OneOfLengthOneOrNone) &&
           acceptedCode(lengths + literalCount, distanceCount, Incomplete::OneOfLengthOneOrNone);
}

}  // namespace

HeaderVerdict checkBlockHeader(const std::uint8_t* bytes, std::size_t count, unsigned bit)
{
    Bits in(bytes, count, bit);
    in.skip(1);  // the last block's mark
    bool passed = true;
    switch (in.take(2)) {
        case 0: {
            in.toByte();
            const unsigned length = in.take(16);
            passed = in.take(16) == (~length & 0xFFFF);
            break;
        }
        case 1:
            break;
        case 2:
            passed = dynamicHeader(in);
            break;
        default:
            passed = false;
    }
    // A verdict from bits past the stream's waits for them.
    if (in.position() > std::uint64_t{count} * 8) return HeaderVerdict::NeedsMore;
    return passed ? HeaderVerdict::Passed : HeaderVerdict::Refused;
}
