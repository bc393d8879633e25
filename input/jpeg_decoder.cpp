// JPEG over libjpeg(-turbo).
//
// Layout: markers FF xx from SOI (FF D8) to EOI (FF D9). SOF0..SOF2/SOF9/SOF10
// give the size and each component's sampling factors; SOS starts entropy-coded
// data, where a data byte FF is stored as FF 00 and RST0..7 may stand every
// restart interval of MCUs. Rows are coded in iMCU rows of 8 x (largest
// vertical sampling factor) pixel rows. A sequential file holds one scan, so
// its rows can be decoded and passed over as the data arrives; progressive and
// non-interleaved files spread every row over several scans, which libjpeg
// absorbs whole in jpeg_start_decompress.
//
// Traps:
// - libjpeg's stock source makes up an EOI where the data ends and only warns:
//   a cut file would show grey rows. Our source notes the end; whatever libjpeg
//   then complains about is reported as the row where the data ran out, and
//   an end met inside the header is that, never a size read from made-up bytes. The
//   arithmetic decoder reads zeros at a marker without a word, so there any
//   end of the data is a cut (such a file needs its EOI).
// - Corrupt entropy data is only a warning to libjpeg (it zero-fills and goes
//   on); those warnings end the decode here. Extraneous bytes before a marker
//   are let pass: the pixels are complete and Qt shows them too.
// - jpeg_skip_scanlines reads nothing when asked to skip to the end, and
//   libjpeg-turbo 2.1 hands out wrong rows after a skip that starts inside a
//   row group where no context rows are kept (4:1:0, a grey component sampled
//   2 x 2). It is used only from one iMCU row boundary to another, never into
//   the last iMCU row; the rows around are decoded and dropped.
// - Adobe CMYK is stored inverted (255 = no ink); YCCK comes out of libjpeg as
//   such CMYK too. Qt shows it as K C / 255 (truncated) per channel; so do we.
// - Colours come out with libjpeg's defaults (accurate integer DCT, fancy
//   upsampling, block smoothing), which are the ones Qt uses.

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// jerror.h after jpeglib.h, whose configuration it reads.
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/memory_budget.h"
#include "input/row_decoder.h"

namespace {

constexpr std::size_t kInputChunk = 64 * 1024;

// Everything libjpeg's callbacks reach, kept out of the guarded frames so that
// nothing in them is left indeterminate by a longjmp.
struct JpegContext {
    explicit JpegContext(const ByteSource& bytes) : reader(bytes), input(kInputChunk) {}
    JpegContext(const JpegContext&) = delete;
    JpegContext& operator=(const JpegContext&) = delete;
    ~JpegContext()
    {
        if (created) jpeg_destroy_decompress(&cinfo);
    }

    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    bool created = false;

    ByteReader reader;
    std::vector<JOCTET> input;

    bool ended = false;                       // the data ran out; libjpeg was handed a made-up EOI
    bool sizeBeforeEnd = false;               // the frame header's size was read before that
    JDIMENSION endIMCURow = 0;                // the iMCU row being read when it ran out
    JDIMENSION stopIMCURow = ~JDIMENSION{0};  // the iMCU row being read when libjpeg stopped
    bool tooManyScans = false;
    std::exception_ptr readError;  // a failed read of the source, rethrown after libjpeg returns
    char message[JMSG_LENGTH_MAX] = {};
};

JpegContext& contextOf(j_common_ptr cinfo)
{
    return *static_cast<JpegContext*>(cinfo->client_data);
}

[[noreturn]] void stop(j_common_ptr cinfo)
{
    JpegContext& ctx = contextOf(cinfo);
    ctx.stopIMCURow = ctx.cinfo.input_iMCU_row;
    std::longjmp(ctx.jump, 1);
}

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    cinfo->err->format_message(cinfo, contextOf(cinfo).message);
    stop(cinfo);
}

void outputNothing(j_common_ptr) {}

// Warnings that mean the entropy-coded data is damaged or cut.
bool corruptData(int code)
{
    switch (code) {
        case JWRN_HIT_MARKER:  // premature end of data segment
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:        // a marker where a restart marker belongs
        case JWRN_BOGUS_PROGRESSION:  // scans that do not fit together
        case JWRN_JPEG_EOF:
            return true;
        default:
            return false;
    }
}

void emitMessage(j_common_ptr cinfo, int level)
{
    // Levels 0 and up are trace messages; -1 is a warning.
    if (level < 0 && corruptData(cinfo->err->msg_code)) errorExit(cinfo);
}

void progressMonitor(j_common_ptr cinfo)
{
    JpegContext& ctx = contextOf(cinfo);
    if (ctx.cinfo.input_scan_number > decodeLimits().scanLimit) {
        ctx.tooManyScans = true;
        stop(cinfo);
    }
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    JpegContext& ctx = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    std::size_t got = 0;
    try {
        got = ctx.reader.read(ctx.input.data(), ctx.input.size());
    } catch (...) {
        ctx.readError = std::current_exception();
    }
    if (ctx.readError) stop(reinterpret_cast<j_common_ptr>(cinfo));
    if (got == 0) {
        // libjpeg needs bytes to go on; an EOI lets it end its current step, and
        // `ended` makes sure that a step which needed real data is reported.
        static const JOCTET kEoi[] = {0xFF, JPEG_EOI};
        if (!ctx.ended) {
            ctx.endIMCURow = cinfo->input_iMCU_row;
            // libjpeg makes the component table right after the size fields.
            ctx.sizeBeforeEnd = cinfo->comp_info != nullptr;
        }
        ctx.ended = true;
        cinfo->src->next_input_byte = kEoi;
        cinfo->src->bytes_in_buffer = sizeof kEoi;
        return TRUE;
    }
    cinfo->src->next_input_byte = ctx.input.data();
    cinfo->src->bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr& src = *cinfo->src;
    auto n = static_cast<std::size_t>(count);
    if (n <= src.bytes_in_buffer) {
        src.next_input_byte += n;
        src.bytes_in_buffer -= n;
        return;
    }
    n -= src.bytes_in_buffer;
    src.bytes_in_buffer = 0;
    contextOf(reinterpret_cast<j_common_ptr>(cinfo)).reader.skip(n);
}

// The guarded calls: each returns false where libjpeg stopped (see the
// context for why). They hold no C++ objects with destructors, as the longjmp
// passes over their frames.
bool createDecompress(JpegContext& ctx)
{
    if (setjmp(ctx.jump)) return false;
    jpeg_create_decompress(&ctx.cinfo);
    return true;
}

bool readHeader(JpegContext& ctx)
{
    if (setjmp(ctx.jump)) return false;
    jpeg_read_header(&ctx.cinfo, TRUE);
    return true;
}

// The coefficients a file of several scans keeps for the whole picture: each
// component's blocks, rounded up to whole MCUs, 64 coefficients of 2 bytes.
// A single-scan file keeps none. The sizes are known after the header.
std::size_t coefficientBytes(jpeg_decompress_struct& c)
{
    if (!jpeg_has_multiple_scans(&c)) return 0;
    std::size_t total = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        const auto round = [](std::size_t n, int to) {
            return (n + static_cast<std::size_t>(to) - 1) / static_cast<std::size_t>(to) *
                   static_cast<std::size_t>(to);
        };
        total += round(comp.width_in_blocks, comp.h_samp_factor) *
                 round(comp.height_in_blocks, comp.v_samp_factor) * sizeof(JBLOCK);
    }
    return total;
}

bool startDecompress(JpegContext& ctx)
{
    if (setjmp(ctx.jump)) return false;
    jpeg_start_decompress(&ctx.cinfo);
    return true;
}

bool readScanline(JpegContext& ctx, JSAMPROW row)
{
    if (setjmp(ctx.jump)) return false;
    jpeg_read_scanlines(&ctx.cinfo, &row, 1);
    return true;
}

bool skipScanlines(JpegContext& ctx, JDIMENSION count)
{
    if (setjmp(ctx.jump)) return false;
    jpeg_skip_scanlines(&ctx.cinfo, count);
    return true;
}

class JpegDecoder final : public RowDecoder {
public:
    JpegDecoder(const ByteSource& source, const std::string& name)
        : RowDecoder(name), ctx_(std::make_unique<JpegContext>(source))
    {
        setUpLibrary();
        readFrameHeader();
        chooseOutputColours();
        startDecoding();
        planSkips();
    }

private:
    void fetchRow(TColor* out) override
    {
        const int w = width();
        if (ctx_->cinfo.out_color_space == JCS_EXT_RGBX) {
            static_assert(std::endian::native == std::endian::little,
                          "TColor's bytes are red, green, blue, 0");
            decodeRow(reinterpret_cast<JSAMPLE*>(out));
            // libjpeg fills the fourth byte with 255; a TColor's top byte is 0.
            for (int x = 0; x < w; ++x) out[x] &= 0x00FFFFFFu;
            return;
        }
        decodeRow();
        const std::uint8_t* in = row_.data();
        switch (ctx_->cinfo.out_color_space) {
            case JCS_CMYK:
                for (int x = 0; x < w; ++x, in += 4) {
                    const unsigned k = in[3];
                    out[x] = rgb(static_cast<std::uint8_t>(k * in[0] / 255),
                                 static_cast<std::uint8_t>(k * in[1] / 255),
                                 static_cast<std::uint8_t>(k * in[2] / 255));
                }
                break;
            default:
                fail("unexpected output colour space");
        }
    }

    void passRows(int count) override
    {
        int at = nextRow();
        const int target = at + count;
        while (at < target) {
            // Never into the last iMCU row: libjpeg's skip to the end reads
            // no data, and a cut there would go unnoticed.
            const int limit = std::min(target, lastIMCUStart_);
            if (skipsAnywhere_ && limit > at) {
                // Straight to the row: libjpeg then colour-converts nothing on
                // the way, and reads the row groups before it only as far as
                // upsampling needs them.
                skipTo(at, limit);
                at = limit;
                continue;
            }
            if (at % rowsPerIMCU_ == 0) {
                // Whole iMCU rows only.
                const int to = limit / rowsPerIMCU_ * rowsPerIMCU_;
                if (to > at) {
                    skipTo(at, to);
                    at = to;
                    continue;
                }
            }
            decodeRow();
            ++at;
        }
    }

    void skipTo(int from, int to)
    {
        if (!skipScanlines(*ctx_, static_cast<JDIMENSION>(to - from))) failFromLibrary();
        checkArithmeticEnd();
    }

    // libjpeg's error, source and progress hooks, and its memory cap.
    void setUpLibrary()
    {
        JpegContext& ctx = *ctx_;
        jpeg_decompress_struct& c = ctx.cinfo;
        c.err = jpeg_std_error(&ctx.errors);
        ctx.errors.error_exit = errorExit;
        ctx.errors.output_message = outputNothing;
        ctx.errors.emit_message = emitMessage;
        c.client_data = &ctx;  // kept by jpeg_create_decompress
        if (!createDecompress(ctx)) failFromLibrary();
        ctx.created = true;
        // libjpeg's own buffers are held to the limit; beyond it libjpeg stops
        // with "Backing store not supported" instead of growing. A progressive
        // file's coefficients come on top once its header is read.
        c.mem->max_memory_to_use = static_cast<long>(decodeLimits().maxMemory);

        ctx.source.init_source = initSource;
        ctx.source.fill_input_buffer = fillInput;
        ctx.source.skip_input_data = skipInput;
        ctx.source.resync_to_restart = jpeg_resync_to_restart;
        ctx.source.term_source = termSource;
        c.src = &ctx.source;
        ctx.progress.progress_monitor = progressMonitor;
        c.progress = &ctx.progress;
    }

    void readFrameHeader()
    {
        if (!readHeader(*ctx_)) failFromLibrary();
        if (ctx_->ended) failEnded();
        setSize(static_cast<int>(ctx_->cinfo.image_width), static_cast<int>(ctx_->cinfo.image_height));
    }

    void chooseOutputColours()
    {
        jpeg_decompress_struct& c = ctx_->cinfo;
        switch (c.jpeg_color_space) {
            case JCS_GRAYSCALE:
            case JCS_YCbCr:
            case JCS_RGB:
                // Red, green, blue and a fourth byte: a TColor's own byte order
                // (red lowest), so libjpeg writes rows straight into the caller's.
                c.out_color_space = JCS_EXT_RGBX;
                break;
            case JCS_CMYK:
            case JCS_YCCK:
                c.out_color_space = JCS_CMYK;
                break;
            default:
                fail("unsupported JPEG colour space (" + std::to_string(c.num_components) + " components)");
        }
    }

    void startDecoding()
    {
        jpeg_decompress_struct& c = ctx_->cinfo;
        arithmetic_ = c.arith_code != FALSE;
        // A progressive file keeps the coefficients of the whole picture: for
        // four full-size components twice the pixels' own size, 768 MiB for
        // 4:4:4 colour at the pixel limit. A picture within that limit gets
        // them, as djpeg gives them; what libjpeg needs besides stays held to
        // the memory limit.
        const std::size_t coefficients = coefficientBytes(c);
        coefficientLease_ = MemoryLease(coefficients);
        c.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(
            decodeLimits().maxMemory + coefficients, std::numeric_limits<long>::max()));
        if (!startDecompress(*ctx_)) failFromLibrary();
        // A file of several scans was read whole; an EOI that we made up means
        // its later scans are missing.
        if (ctx_->ended) failEnded();
        row_.resize(static_cast<std::size_t>(c.output_width) * static_cast<std::size_t>(c.output_components));
    }

    void planSkips()
    {
        const jpeg_decompress_struct& c = ctx_->cinfo;
        rowsPerIMCU_ = c.max_v_samp_factor * DCTSIZE;
        // A skip that starts or ends inside a row group gives wrong rows in
        // libjpeg-turbo 2.1 for 4:1:0 chroma and for a grey component sampled
        // 2 x 2 (its issue 915); those layouts, and any other beyond 2 x 2,
        // skip whole iMCU rows only and read the rest.
        skipsAnywhere_ = c.num_components > 1 ? c.max_h_samp_factor <= 2 && c.max_v_samp_factor <= 2
                                              : c.max_h_samp_factor == 1 && c.max_v_samp_factor == 1;
        lastIMCUStart_ = (static_cast<int>(c.total_iMCU_rows) - 1) * rowsPerIMCU_;
    }

    // Decodes the next row into `to` (row_ when not given), in libjpeg's output colour space.
    void decodeRow(JSAMPLE* to = nullptr)
    {
        if (!readScanline(*ctx_, to != nullptr ? to : row_.data())) failFromLibrary();
        checkArithmeticEnd();
    }

    void checkArithmeticEnd()
    {
        if (arithmetic_ && ctx_->ended) failEnded();
    }

    [[noreturn]] void failFromLibrary()
    {
        JpegContext& ctx = *ctx_;
        if (ctx.readError) std::rethrow_exception(ctx.readError);
        if (ctx.tooManyScans)
            fail("more than " + std::to_string(decodeLimits().scanLimit) +
                 " scans (refused as a decompression bomb)");
        if (ctx.ended) failEnded();
        if (ctx.cinfo.err->msg_code == JERR_NO_BACKING_STORE)
            fail("decoding needs more memory than the limit of " +
                 std::to_string(decodeLimits().maxMemory >> 20) + " MiB");
        if (ctx.cinfo.err->msg_code == JERR_OUT_OF_MEMORY) throw std::bad_alloc();
        fail(ctx.message);
    }

    // The data ran out: names the first row of the iMCU row whose data was
    // being read, or row 1 where it ended between scans (the next scan would
    // have begun at the top). A Huffman decoder's complaint comes at the row
    // that lacks bits, while the end itself may be met a few bytes early,
    // reading ahead; the arithmetic decoder's complaint comes rows late.
    [[noreturn]] void failEnded()
    {
        const jpeg_decompress_struct& c = ctx_->cinfo;
        if (height() == 0) {
            // Fields libjpeg read from the bytes our source made up are no size.
            if (!ctx_->sizeBeforeEnd) fail("the file ends inside its JPEG header");
            setSize(static_cast<int>(c.image_width), static_cast<int>(c.image_height));
        }
        const bool stoppedInScan = ctx_->stopIMCURow < c.total_iMCU_rows;
        const JDIMENSION iMCURow = stoppedInScan && !arithmetic_ ? ctx_->stopIMCURow : ctx_->endIMCURow;
        int row = 1;
        if (iMCURow < c.total_iMCU_rows) row = static_cast<int>(iMCURow) * c.max_v_samp_factor * DCTSIZE + 1;
        failEndsAtRow(std::min(row, height()));
    }

    MemoryLease coefficientLease_;      // first: released after the memory it counts
    std::unique_ptr<JpegContext> ctx_;  // fixed address: libjpeg keeps pointers into it
    std::vector<JSAMPLE> row_;          // the one row buffer
    int rowsPerIMCU_ = 8;
    bool skipsAnywhere_ = false;
    int lastIMCUStart_ = 0;
    bool arithmetic_ = false;
};

}  // namespace

std::unique_ptr<RowDecoder> openJpegDecoder(const ByteSource& source, const std::string& name)
{
    return std::make_unique<JpegDecoder>(source, name);
}
