#include "input/deflate_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

using Entry = DeflateCheck::Entry;
using Table = DeflateCheck::Table;

// Every step (a block header at most about 290 bytes, a symbol with its
// distance 6, and the 8-byte read of the next bits) stays within this many
// bytes of where it starts.
constexpr std::size_t kReach = 512;

constexpr unsigned kLiteralRoot = 10;
constexpr unsigned kDistanceRoot = 8;
constexpr unsigned kCodeLengthRoot = 7;

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                             33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code length code's lengths come in.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// Eight bytes as the stream orders bits: the first byte lowest.
std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

unsigned reversed(unsigned code, unsigned bits)
{
    unsigned r = 0;
    for (unsigned i = 0; i < bits; ++i, code >>= 1) r = r << 1 | (code & 1);
    return r;
}

// Which incomplete codes zlib takes: none for the code length code; for the
// literal/length and distance codes, one symbol of length 1 and no symbol at
// all (whose patterns then fail where they are met).
enum class Incomplete { Refused, OneOfLengthOneOrNone };

// The canonical code of `lengths` (RFC 1951, 3.2.2) as a table looked up with
// the stream's next bits: a root of at most `rootBits`, a subtable for each
// root pattern that begins longer codes. Symbols below `literals` are
// literals, and a root entry holds up to three literals whose codes fit in
// it together, since the walk needs only their count. False for an
// over-subscribed code, and for an incomplete one zlib refuses.
bool buildTable(const std::uint8_t* lengths, unsigned symbols, unsigned rootBits, Incomplete incomplete,
                unsigned literals, Table& table)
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
    if (left > 0 && !(incomplete == Incomplete::OneOfLengthOneOrNone && longest <= 1)) return false;

    const unsigned root = std::max(1u, std::min(rootBits, longest));
    const unsigned sub = longest > root ? longest - root : 0;
    const unsigned rootSize = 1u << root;
    table.rootBits = root;
    table.entries.assign(rootSize, Entry{0, 0, Entry::kNoCode});
    std::array<int, 1 << kLiteralRoot> subtableOf;
    subtableOf.fill(-1);

    unsigned next[16] = {};
    unsigned code = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        code = (code + (len > 1 ? count[len - 1] : 0)) << 1;
        next[len] = code;
    }
    for (unsigned s = 0; s < symbols; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const unsigned pattern = reversed(next[len]++, len);
        const Entry symbol = s < literals ? Entry{1, static_cast<std::uint8_t>(len), Entry::kLiterals}
                                          : Entry{static_cast<std::uint16_t>(s),
                                                  static_cast<std::uint8_t>(len), Entry::kSymbol};
        if (len <= root) {
            for (unsigned i = pattern; i < rootSize; i += 1u << len) table.entries[i] = symbol;
            continue;
        }
        const unsigned prefix = pattern & (rootSize - 1);
        if (subtableOf[prefix] < 0) {
            subtableOf[prefix] = static_cast<int>(table.entries.size());
            table.entries[prefix] = {static_cast<std::uint16_t>(table.entries.size()),
                                     static_cast<std::uint8_t>(sub), Entry::kSubtable};
            table.entries.resize(table.entries.size() + (std::size_t{1} << sub), Entry{0, 0, Entry::kNoCode});
        }
        const auto first = static_cast<std::size_t>(subtableOf[prefix]);
        for (unsigned i = pattern >> root; i < (1u << sub); i += 1u << (len - root))
            table.entries[first + i] = symbol;
    }
    if (literals == 0) return true;

    // Literals in a row: the next code counts where the bits left in the
    // root pattern hold all of it.
    std::array<Entry, 1 << kLiteralRoot> single;
    std::copy(table.entries.begin(), table.entries.begin() + rootSize, single.begin());
    for (unsigned i = 0; i < rootSize; ++i) {
        Entry e = single[i];
        if (e.kind != Entry::kLiterals) continue;
        for (unsigned rest = i >> e.bits; e.value < 3;) {
            const Entry f = single[rest];
            if (f.kind != Entry::kLiterals || e.bits + f.bits > root) break;
            e.value = static_cast<std::uint16_t>(e.value + 1);
            e.bits = static_cast<std::uint8_t>(e.bits + f.bits);
            rest >>= f.bits;
        }
        table.entries[i] = e;
    }
    return true;
}

// The entry of the one code that `bits` begin with (no literals in a row).
Entry lookup(const Table& table, std::uint64_t bits)
{
    Entry e = table.entries[bits & ((1u << table.rootBits) - 1)];
    if (e.kind == Entry::kSubtable)
        e = table.entries[e.value + ((bits >> table.rootBits) & ((1u << e.bits) - 1))];
    return e;
}

struct FixedTables {
    Table literals;
    Table distances;
    FixedTables()
    {
        std::uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        buildTable(lengths, 288, kLiteralRoot, Incomplete::Refused, 256, literals);
        // All 32 codes: 30 and 31 are there to be refused when met.
        std::fill(lengths, lengths + 32, 5);
        buildTable(lengths, 32, kDistanceRoot, Incomplete::Refused, 0, distances);
    }
};

const FixedTables& fixedTables()
{
    static const FixedTables tables;
    return tables;
}

}  // namespace

DeflateCheck::DeflateCheck()
{
    buffer_.reserve(kReach * 2);
}

std::uint64_t DeflateCheck::peek() const
{
    return load64(buffer_.data() + (bit_ >> 3)) >> (bit_ & 7);
}

void DeflateCheck::feed(const std::uint8_t* data, std::size_t count)
{
    if (failed_ || state_ == State::Done) return;
    buffer_.insert(buffer_.end(), data, data + count);
    if (buffer_.size() >= kReach) walk(buffer_.size() - kReach);
    // Keep only the bytes not yet walked past.
    const auto used = static_cast<std::size_t>(std::min<std::uint64_t>(bit_ >> 3, buffer_.size()));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used));
    bit_ -= std::uint64_t{used} * 8;
}

bool DeflateCheck::finish()
{
    if (failed_) return false;
    if (state_ != State::Done) {
        // Zeros after the end keep every read in bounds; a walk into them is a stream that ended early.
        const std::uint64_t endBit = std::uint64_t{buffer_.size()} * 8;
        buffer_.resize(buffer_.size() + kReach, 0);
        walk(buffer_.size() - kReach);
        if (state_ != State::Done || bit_ > endBit) failed_ = true;
    }
    return !failed_;
}

// Walks the steps that start before byte `end`.
void DeflateCheck::walk(std::size_t end)
{
    while (!failed_ && state_ != State::Done && (bit_ >> 3) < end) {
        switch (state_) {
            case State::ZlibHeader:
                bit_ += 16;  // checked by the PNG reader before the inflater starts
                state_ = State::BlockHeader;
                break;
            case State::BlockHeader:
                if (!blockHeader()) failed_ = true;
                break;
            case State::Stored: {
                const std::uint64_t n = std::min<std::uint64_t>(storedLeft_, buffer_.size() - (bit_ >> 3));
                bit_ += n * 8;
                inflated_ += n;
                storedLeft_ -= static_cast<std::uint32_t>(n);
                if (storedLeft_ > 0) return;  // the rest comes with more bytes
                state_ = final_ ? State::Done : State::BlockHeader;
                break;
            }
            case State::Coded:
                if (!codedSymbols(end)) failed_ = true;
                break;
            case State::Done:
                break;
        }
    }
}

bool DeflateCheck::blockHeader()
{
    const std::uint64_t head = peek();
    final_ = (head & 1) != 0;
    const unsigned type = (head >> 1) & 3;
    bit_ += 3;
    if (type == 0) {
        bit_ = (bit_ + 7) & ~std::uint64_t{7};
        const std::uint64_t sizes = peek();
        const auto length = static_cast<std::uint32_t>(sizes & 0xFFFF);
        if (((sizes >> 16) & 0xFFFF) != (~length & 0xFFFF)) return false;
        bit_ += 32;
        storedLeft_ = length;
        state_ = State::Stored;
        return true;
    }
    if (type == 1) {
        literals_ = &fixedTables().literals;
        distances_ = &fixedTables().distances;
    } else if (type == 2) {
        if (!dynamicTables()) return false;
        literals_ = &dynamicLiterals_;
        distances_ = &dynamicDistances_;
    } else {
        return false;
    }
    state_ = State::Coded;
    return true;
}

bool DeflateCheck::dynamicTables()
{
    const auto take = [this](unsigned count) {
        const auto v = static_cast<unsigned>(peek() & ((1u << count) - 1));
        bit_ += count;
        return v;
    };
    const unsigned literalCount = take(5) + 257;
    const unsigned distanceCount = take(5) + 1;
    const unsigned codeLengthCount = take(4) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;
    std::uint8_t codeLengthLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i)
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(take(3));
    // zlib takes a code length code of no symbol, reads every length as 0 and
    // then refuses the block for its missing end-of-block code: refused here
    // at once, the verdict is the same.
    if (!buildTable(codeLengthLengths, 19, kCodeLengthRoot, Incomplete::Refused, 0, codeLengths_))
        return false;

    std::uint8_t lengths[286 + 30] = {};
    const unsigned total = literalCount + distanceCount;
    for (unsigned i = 0; i < total;) {
        const Entry e = lookup(codeLengths_, peek());
        if (e.kind == Entry::kNoCode) return false;
        bit_ += e.bits;
        if (e.value < 16) {
            lengths[i++] = static_cast<std::uint8_t>(e.value);
            continue;
        }
        std::uint8_t repeated = 0;
        unsigned times = 0;
        if (e.value == 16) {
            if (i == 0) return false;
            repeated = lengths[i - 1];
            times = 3 + take(2);
        } else if (e.value == 17) {
            times = 3 + take(3);
        } else {
            times = 11 + take(7);
        }
        if (i + times > total) return false;
        std::fill(lengths + i, lengths + i + times, repeated);
        i += times;
    }
    if (lengths[256] == 0) return false;
    return buildTable(lengths, literalCount, kLiteralRoot, Incomplete::OneOfLengthOneOrNone, 256,
                      dynamicLiterals_) &&
           buildTable(lengths + literalCount, distanceCount, kDistanceRoot, Incomplete::OneOfLengthOneOrNone,
                      0, dynamicDistances_);
}

// The symbols of the current block that start before byte `end`; false where
// one is no code, no symbol of its kind, or reaches back before the stream.
// The bits are held in a register, refilled without a branch (the bytes past
// a refill's count are read again by the next one, alike).
bool DeflateCheck::codedSymbols(std::size_t end)
{
    const std::uint8_t* const bytes = buffer_.data();
    const std::uint8_t* in = bytes + (bit_ >> 3);
    const std::uint64_t stop = std::uint64_t{end} * 8;
    const Entry* const literals = literals_->entries.data();
    const Table& distances = *distances_;
    const unsigned literalRoot = literals_->rootBits;
    const std::uint64_t literalMask = (std::uint64_t{1} << literalRoot) - 1;
    std::uint64_t inflated = inflated_;
    std::uint64_t buf = 0;
    unsigned left = 0;
    const auto refill = [&] {
        buf |= load64(in) << left;
        in += (63 - left) >> 3;
        left |= 56;
    };
    const auto drop = [&](unsigned n) {
        buf >>= n;
        left -= n;
    };
    refill();
    drop(static_cast<unsigned>(bit_ & 7));
    bool ok = true;
    while (std::uint64_t(in - bytes) * 8 - left < stop) {
        refill();
        Entry e = literals[buf & literalMask];
        if (e.kind == Entry::kLiterals) {
            drop(e.bits);
            inflated += e.value;
            e = literals[buf & literalMask];
            if (e.kind == Entry::kLiterals) {
                drop(e.bits);
                inflated += e.value;
                continue;
            }
        }
        if (e.kind == Entry::kSubtable) e = literals[e.value + ((buf >> literalRoot) & ((1u << e.bits) - 1))];
        if (e.kind == Entry::kNoCode) {
            ok = false;
            break;
        }
        drop(e.bits);
        if (e.kind == Entry::kLiterals) {
            inflated += e.value;
            continue;
        }
        if (e.value == 256) {
            state_ = final_ ? State::Done : State::BlockHeader;
            break;
        }
        const unsigned lengthCode = e.value - 257u;
        if (lengthCode >= 29) {
            ok = false;
            break;
        }
        refill();  // at least 56 bits: the length's extra bits, the distance's code and extra bits
        const unsigned lengthExtra = kLengthExtra[lengthCode];
        const unsigned length =
            kLengthBase[lengthCode] + static_cast<unsigned>(buf & ((1u << lengthExtra) - 1));
        drop(lengthExtra);
        const Entry d = lookup(distances, buf);
        if (d.kind != Entry::kSymbol || d.value >= 30) {
            ok = false;
            break;
        }
        drop(d.bits);
        const unsigned distanceExtra = kDistanceExtra[d.value];
        const unsigned distance =
            kDistanceBase[d.value] + static_cast<unsigned>(buf & ((1u << distanceExtra) - 1));
        drop(distanceExtra);
        if (distance > inflated) {
            ok = false;
            break;
        }
        inflated += length;
    }
    bit_ = std::uint64_t(in - bytes) * 8 - left;
    inflated_ = inflated;
    return ok;
}
