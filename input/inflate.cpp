#include "input/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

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
class IsalInflater final : public Inflater {
public:
    IsalInflater() : state_(std::make_unique<inflate_state>())
    {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_ZLIB;  // the header parsed, the Adler-32 checked
    }

    void setInput(const std::uint8_t* data, std::size_t count) override
    {
        state_->next_in = const_cast<std::uint8_t*>(data);
        state_->avail_in = static_cast<std::uint32_t>(std::min(count, kMaxCall));
        check_.feed(data, state_->avail_in);
    }
    std::size_t inputLeft() const override { return state_->avail_in; }

    Status inflate(std::uint8_t* out, std::size_t count, std::size_t& written) override
    {
        written = 0;
        if (check_.failed()) return Status::Error;
        state_->next_out = out;
        state_->avail_out = static_cast<std::uint32_t>(std::min(count, kMaxCall));
        const int ret = isal_inflate(state_.get());
        written = static_cast<std::size_t>(state_->next_out - out);
        // ISAL_NEED_DICT too: PNG data never has one, as zlib's refusal says.
        if (ret < 0 || ret == ISAL_NEED_DICT) return Status::Error;
        if (state_->block_state != ISAL_BLOCK_FINISH) return Status::More;
        return check_.finish() ? Status::End : Status::Error;
    }

private:
    std::unique_ptr<inflate_state> state_;  // about 80 KiB: on the heap
    // ISA-L takes incomplete Huffman codes that zlib refuses: the same verdict on every build.
    DeflateCheck check_;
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
