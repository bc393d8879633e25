#include "input/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#if DORVI_HAVE_ISAL
#include "input/deflate_check.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace {

// Both libraries count in 32 bits.
constexpr std::size_t kMaxCall = std::numeric_limits<std::uint32_t>::max();

class ZlibInflater final : public Inflater {
public:
    ZlibInflater()
    {
        // The window the stream's header declares, as libpng takes it.
        if (inflateInit2(&stream_, 0) != Z_OK) throw std::bad_alloc();
    }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;
    ~ZlibInflater() override { inflateEnd(&stream_); }

    void setInput(const std::uint8_t* data, std::size_t count) override
    {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(std::min(count, kMaxCall));
    }
    std::size_t inputLeft() const override { return stream_.avail_in; }

    Status inflate(std::uint8_t* out, std::size_t count, std::size_t& written) override
    {
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(std::min(count, kMaxCall));
        const int ret = ::inflate(&stream_, Z_NO_FLUSH);
        written = static_cast<std::size_t>(stream_.next_out - out);
        if (ret == Z_STREAM_END) return Status::End;
        if (ret == Z_OK || ret == Z_BUF_ERROR) return Status::More;
        if (ret == Z_MEM_ERROR) throw std::bad_alloc();
        return Status::Error;
    }

private:
    z_stream stream_{};
};

#if DORVI_HAVE_ISAL
// ISA-L inflates the raw deflate data; the zlib header and the Adler-32 are
// read here. ISA-L passes block headers within a call without a trace, so
// each block is made to look like the stream's last: ISA-L stops at its end,
// the next header is checked where it starts, and ISA-L starts again there
// with the last 32 KiB inflated as its dictionary.
class IsalInflater final : public Inflater {
public:
    IsalInflater() : state_(std::make_unique<inflate_state>()) { isal_inflate_init(state_.get()); }

    void setInput(const std::uint8_t* data, std::size_t count) override
    {
        state_->next_in = const_cast<std::uint8_t*>(data);
        state_->avail_in = static_cast<std::uint32_t>(std::min(count, kMaxCall));
        given_ += state_->avail_in;
        if (!pending_.empty()) hold(data, state_->avail_in);
    }
    std::size_t inputLeft() const override { return state_->avail_in; }

    Status inflate(std::uint8_t* out, std::size_t count, std::size_t& written) override
    {
        written = 0;
        count = std::min(count, kMaxCall);
        while (!failed_) {
            switch (phase_) {
                case Phase::ZlibHeader: {
                    // Checked by the PNG reader before the inflater starts.
                    const std::uint32_t n = std::min<std::uint32_t>(headerLeft_, state_->avail_in);
                    take(n);
                    headerLeft_ -= n;
                    if (headerLeft_ > 0) return Status::More;
                    phase_ = Phase::BlockStart;
                    break;
                }
                case Phase::BlockStart:
                    if (!startBlock()) return failed_ ? Status::Error : Status::More;
                    phase_ = Phase::Block;
                    break;
                case Phase::Block: {
                    if (written == count) return Status::More;
                    state_->next_out = out + written;
                    state_->avail_out = static_cast<std::uint32_t>(count - written);
                    const int ret = isal_inflate(state_.get());
                    const auto got = static_cast<std::size_t>(state_->next_out - (out + written));
                    remember(out + written, got);
                    written += got;
                    if (ret < 0) return Status::Error;
                    if (state_->block_state != ISAL_BLOCK_FINISH) return Status::More;
                    if (last_) {
                        // The Adler-32 starts at the next byte.
                        const unsigned partial = static_cast<unsigned>(state_->read_in_length) % 8;
                        state_->read_in >>= partial;
                        state_->read_in_length -= static_cast<std::int32_t>(partial);
                        phase_ = Phase::Trailer;
                    } else {
                        restart();
                        phase_ = Phase::BlockStart;
                    }
                    break;
                }
                case Phase::Trailer:
                    while (trailerHeld_ < 4 && state_->read_in_length >= 8) {
                        trailer_ = trailer_ << 8 | static_cast<std::uint32_t>(state_->read_in & 0xFF);
                        state_->read_in >>= 8;
                        state_->read_in_length -= 8;
                        ++trailerHeld_;
                    }
                    while (trailerHeld_ < 4 && state_->avail_in > 0) {
                        trailer_ = trailer_ << 8 | *state_->next_in;
                        take(1);
                        ++trailerHeld_;
                    }
                    if (trailerHeld_ < 4) return Status::More;
                    // Every header ISA-L passed lies within the bytes held by now.
                    resolve(true);
                    if (failed_ || trailer_ != adler_) return Status::Error;
                    phase_ = Phase::Done;
                    return Status::End;
                case Phase::Done:
                    return Status::End;
            }
        }
        return Status::Error;
    }

private:
    enum class Phase { ZlibHeader, BlockStart, Block, Trailer, Done };
    static constexpr std::uint32_t kHistory = ISAL_DEF_HIST_SIZE;

    void take(std::uint32_t n)
    {
        state_->next_in += n;
        state_->avail_in -= n;
    }
    // The stream's position in bits: what ISA-L took, less the bits it holds.
    std::uint64_t position() const
    {
        return (given_ - state_->avail_in) * 8 - static_cast<std::uint64_t>(state_->read_in_length);
    }

    // At a block's first bit: its header checked, or held until its bytes
    // are there, and its last-block bit set. False while no bit is there.
    bool startBlock()
    {
        if (state_->read_in_length == 0) {
            if (state_->avail_in == 0) return false;
            state_->read_in = *state_->next_in;
            state_->read_in_length = 8;
            take(1);
        }
        const std::uint64_t at = position();
        if (pending_.empty()) {
            // The bits ISA-L holds, then the input: bytes from the header's on.
            const unsigned offset = static_cast<unsigned>(at % 8);
            const unsigned heldBits = static_cast<unsigned>(state_->read_in_length);
            const std::uint64_t bits =
                heldBits == 64 ? state_->read_in : state_->read_in & ((std::uint64_t{1} << heldBits) - 1);
            held_.clear();
            heldStart_ = at / 8;
            for (unsigned b = 0; b < offset + heldBits; b += 8) {
                const std::uint64_t byte = b == 0            ? bits << offset
                                           : b - offset < 64 ? bits >> (b - offset)
                                                             : 0;
                held_.push_back(static_cast<std::uint8_t>(byte));
            }
            pending_.push_back(at);
            hold(state_->next_in, state_->avail_in);
        } else {
            pending_.push_back(at);
            resolve(false);
        }
        last_ = (state_->read_in & 1) != 0;
        state_->read_in |= 1;
        return !failed_;
    }

    // More of the stream's bytes for the headers waiting, as far as they reach.
    void hold(const std::uint8_t* data, std::size_t count)
    {
        const std::uint64_t reach = pending_.back() / 8 + kBlockHeaderReach - heldStart_;
        if (reach > held_.size())
            held_.insert(held_.end(), data, data + std::min<std::uint64_t>(count, reach - held_.size()));
        resolve(false);
    }

    // The waiting headers whose bytes are held; at the stream's end, all.
    void resolve(bool ended)
    {
        while (!pending_.empty() && !failed_) {
            const std::uint64_t from = pending_.front() - heldStart_ * 8;
            const std::size_t byte = static_cast<std::size_t>(from / 8);
            const HeaderVerdict verdict =
                checkBlockHeader(held_.data() + byte, held_.size() - byte, static_cast<unsigned>(from % 8));
            if (verdict == HeaderVerdict::NeedsMore && !ended) return;
            if (verdict != HeaderVerdict::Passed) failed_ = true;
            pending_.erase(pending_.begin());
        }
        if (pending_.empty()) held_.clear();
    }

    // The next block, as a stream of its own with the last 32 KiB as its history.
    void restart()
    {
        const std::uint64_t readIn = state_->read_in;
        const std::int32_t readInLength = state_->read_in_length;
        std::uint8_t* const nextIn = state_->next_in;
        const std::uint32_t availIn = state_->avail_in;
        isal_inflate_reset(state_.get());
        const std::size_t keep = std::min<std::size_t>(history_.size(), kHistory);
        if (keep > 0 && isal_inflate_set_dict(state_.get(), history_.data() + history_.size() - keep,
                                              static_cast<std::uint32_t>(keep)) != COMP_OK)
            failed_ = true;
        state_->read_in = readIn;
        state_->read_in_length = readInLength;
        state_->next_in = nextIn;
        state_->avail_in = availIn;
    }

    // The inflated bytes: their Adler-32, and the last 32 KiB of them.
    void remember(const std::uint8_t* data, std::size_t count)
    {
        if (count == 0) return;
        adler_ = isal_adler32(adler_, data, count);
        if (count >= kHistory) {
            history_.assign(data + count - kHistory, data + count);
            return;
        }
        history_.insert(history_.end(), data, data + count);
        if (history_.size() > 2 * kHistory) history_.erase(history_.begin(), history_.end() - kHistory);
    }

    std::unique_ptr<inflate_state> state_;  // about 80 KiB: on the heap
    Phase phase_ = Phase::ZlibHeader;
    std::uint32_t headerLeft_ = 2;
    std::uint64_t given_ = 0;  // the bytes handed in so far
    bool last_ = false;        // the current block is the stream's last
    bool failed_ = false;
    std::uint32_t adler_ = 1;
    std::uint32_t trailer_ = 0;
    unsigned trailerHeld_ = 0;
    std::vector<std::uint8_t> history_;
    // Headers not yet checked (where they start, in bits), for want of bytes,
    // and the stream's bytes from the first one's on.
    std::vector<std::uint64_t> pending_;
    std::vector<std::uint8_t> held_;
    std::uint64_t heldStart_ = 0;
};
#endif

}  // namespace

InflateEngine& inflateEngine()
{
#if DORVI_HAVE_ISAL
    static InflateEngine engine = InflateEngine::Isal;
#else
    static InflateEngine engine = InflateEngine::Zlib;
#endif
    return engine;
}

bool inflateEngineAvailable(InflateEngine engine)
{
#if DORVI_HAVE_ISAL
    (void)engine;
    return true;
#else
    return engine == InflateEngine::Zlib;
#endif
}

std::unique_ptr<Inflater> makeInflater()
{
#if DORVI_HAVE_ISAL
    if (inflateEngine() == InflateEngine::Isal) return std::make_unique<IsalInflater>();
#endif
    return std::make_unique<ZlibInflater>();
}

std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t count)
{
#if DORVI_HAVE_ISAL
    if (inflateEngine() == InflateEngine::Isal) return crc32_gzip_refl(crc, data, count);
#endif
    while (count > 0) {
        const std::size_t n = std::min(count, kMaxCall);
        crc = static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(n)));
        data += n;
        count -= n;
    }
    return crc;
}
