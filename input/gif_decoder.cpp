// GIF over giflib: the first frame drawn on its logical screen.
//
// Layout: "GIF87a" or "GIF89a"; the logical screen descriptor (width, height
// as 16-bit little-endian, flags with the global colour table's presence and
// size 2^(n+1), background index, aspect); the global table (3 bytes an
// entry); then records: extensions (21, label, sub-blocks), among them the
// graphic control extension (21 F9) whose flags bit 0 announces the
// transparent index for the next image; image descriptors (2C, left, top,
// width, height, flags: local table, interlace) with an optional local table
// and LZW data in sub-blocks of up to 255 bytes; the trailer 3B. Interlaced
// frames store rows 0, 8, 16, ... then 4, 12, ... then 2, 6, ... then 1, 3, ...
//
// We walk the records ourselves up to the first image (giflib's DGifSlurp
// would decode every frame, a bomb waiting to happen). Screen and colours
// follow Qt's reader where that is sound:
// - a screen side of 0 is taken from the frame: left + width, top + height;
//   any other side stands as declared, however much larger than the frame
//   (Qt 6 reads it so; only its size query still disbelieves a screen more
//   than ten times the frame);
// - a frame reaching past the screen is clipped to it;
// - an index at or past the end of its colour table is white, like a
//   transparent pixel; with no colour table at all, every index is black;
// - pixels outside the frame are white (Qt paints them in the background
//   colour when the file has no transparency).
// Every row of the frame is decoded, shown or not (those the screen leaves
// out once its last row has been handed out or passed over), so damaged data
// anywhere in the frame is an error; the frame is checked against the size
// limit too, which bounds that work.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "input/gif_lzw.h"
#include "input/memory_budget.h"
#include "input/row_decoder.h"

namespace {

// giflib pulls bytes through this; a failing read is parked and rethrown
// after giflib returns, never thrown through its frames.
//
// At the end of the data the first read is answered with one 0 byte, a
// block terminator: giflib reads the terminator of the image data only after
// the last pixel, and a file cut just before it holds the whole picture.
// Anywhere else the byte makes giflib fail, and `ended` tells it was the end.
struct GifInput {
    explicit GifInput(const ByteSource& source) : reader(source, 0, kReadBuffer) {}
    // giflib reads a few bytes at a time.
    static constexpr std::size_t kReadBuffer = 64 * 1024;
    ByteReader reader;
    bool ended = false;  // the data ended under a read
    std::exception_ptr ioError;
    std::uint8_t lastByte = 0;  // the last byte giflib took: after the image descriptor, the LZW code size
};

int readGif(GifFileType* gif, GifByteType* to, int count) noexcept
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    if (count <= 0) return 0;
    try {
        const std::size_t n = input->reader.read(to, static_cast<std::size_t>(count));
        if (n > 0) input->lastByte = to[n - 1];
        if (n == static_cast<std::size_t>(count)) return count;
        if (n == 0 && !input->ended) {
            input->ended = true;
            to[0] = 0;
            return 1;
        }
        input->ended = true;
        return static_cast<int>(n);
    } catch (...) {
        if (!input->ioError) input->ioError = std::current_exception();
        return 0;
    }
}

// The stored row order of an interlaced frame: pass starts and steps.
constexpr std::array<int, 4> kPassStart = {0, 4, 2, 1};
constexpr std::array<int, 4> kPassStep = {8, 8, 4, 2};

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

class GifDecoder final : public RowDecoder {
public:
    GifDecoder(const ByteSource& source, const std::string& name);

private:
    void fetchRow(TColor* out) override;
    void passRows(int count) override;
    void findFirstImage();
    // Walks the records to the first image descriptor; its transparent index.
    int walkToImage();
    // The frame handed to giflib from its start, its first `rows` rows
    // decoded again and dropped: where the data is not plain LZW.
    void decodeWithGiflib(int rows);
    void buildColours(int transparent);
    // Decodes frame rows (non-interlaced) up to and including `frameRow`.
    void decodeThrough(int frameRow);
    void decodeInterlaced();
    void finishFrame();
    void readLine(int storedRow);
    [[noreturn]] void failGif(int storedRow);
    [[noreturn]] void failGifError(int error, const char* fallback) const;
    void colourRow(const std::uint8_t* indices, TColor* out) const;

    const ByteSource& source_;
    std::unique_ptr<GifInput> input_;  // outlives gif_, which reads through it
    std::unique_ptr<GifFileType, GifCloser> gif_;
    std::unique_ptr<GifLzw> lzw_;  // the image data while it is plain; giflib after
    int left_ = 0;
    int top_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int visibleWidth_ = 0;   // frame columns on the screen
    int visibleHeight_ = 0;  // frame rows on the screen
    bool interlaced_ = false;
    std::array<TColor, 256> colours_{};
    std::vector<std::uint8_t> line_;   // one frame row as stored
    MemoryLease frameLease_;           // before frame_: released after it
    std::vector<std::uint8_t> frame_;  // interlaced: the visible rows, visibleWidth_ each, or the grid's
    bool frameDecoded_ = false;
    int decodedRows_ = 0;  // non-interlaced: frame rows decoded so far
};

GifDecoder::GifDecoder(const ByteSource& source, const std::string& name)
    : RowDecoder(name), source_(source), input_(std::make_unique<GifInput>(source))
{
    findFirstImage();
}

int GifDecoder::walkToImage()
{
    int error = 0;
    gif_.reset(DGifOpen(input_.get(), readGif, &error));
    if (input_->ioError) std::rethrow_exception(input_->ioError);
    if (gif_ == nullptr) {
        if (input_->ended) fail("the file ends before its first image");
        failGifError(error, "not a GIF file");
    }
    int transparent = -1;
    const auto check = [this](int result) {
        if (input_->ioError) std::rethrow_exception(input_->ioError);
        if (result == GIF_OK) return;
        if (input_->ended) fail("the file ends before its first image");
        if (gif_->Error == D_GIF_ERR_READ_FAILED) fail("invalid LZW code size");
        failGifError(gif_->Error, "damaged GIF file");
    };
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        check(DGifGetRecordType(gif_.get(), &type));
        if (type == TERMINATE_RECORD_TYPE) fail("the file holds no image");
        if (type == IMAGE_DESC_RECORD_TYPE) {
            check(DGifGetImageDesc(gif_.get()));
            break;
        }
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        check(DGifGetExtension(gif_.get(), &code, &block));
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block != nullptr) check(DGifGetExtensionNext(gif_.get(), &block));
    }
    return transparent;
}

void GifDecoder::findFirstImage()
{
    const int transparent = walkToImage();
    // giflib has read the code size, the byte before the image data.
    if (gifLzwChoice() == GifLzwChoice::Own && !input_->ended) {
        lzw_ = std::make_unique<GifLzw>(input_->lastByte, input_->reader);
        if (!lzw_->usable()) lzw_.reset();
    }
    const GifImageDesc& image = gif_->Image;
    left_ = image.Left;
    top_ = image.Top;
    frameWidth_ = image.Width;
    frameHeight_ = image.Height;
    interlaced_ = image.Interlace;
    // An empty screen side is the frame's extent.
    int screenWidth = gif_->SWidth;
    int screenHeight = gif_->SHeight;
    if (screenWidth <= 0) screenWidth = left_ + frameWidth_;
    if (screenHeight <= 0) screenHeight = top_ + frameHeight_;
    setSize(screenWidth, screenHeight);
    if (frameWidth_ > 0 && frameHeight_ > 0) checkPictureSize(frameWidth_, frameHeight_, name());

    visibleWidth_ = std::clamp(screenWidth - left_, 0, frameWidth_);
    visibleHeight_ = std::clamp(screenHeight - top_, 0, frameHeight_);
    if (visibleWidth_ == 0) visibleHeight_ = 0;  // nothing of the frame shows
    buildColours(transparent);
    line_.resize(static_cast<std::size_t>(frameWidth_));
}

void GifDecoder::buildColours(int transparent)
{
    const ColorMapObject* map = gif_->Image.ColorMap != nullptr ? gif_->Image.ColorMap : gif_->SColorMap;
    for (int i = 0; i < 256; ++i) {
        TColor c = kWhite;
        if (map == nullptr) {
            c = 0;
        } else if (i < map->ColorCount) {
            const GifColorType& e = map->Colors[i];
            c = rgb(e.Red, e.Green, e.Blue);
        }
        if (i == transparent) c = kWhite;
        colours_[static_cast<std::size_t>(i)] = c;
    }
}

void GifDecoder::readLine(int storedRow)
{
    if (lzw_) {
        // The frame's last row takes the data's terminator with it, as giflib's does.
        if (lzw_->decode(line_.data(), frameWidth_) && (storedRow + 1 < frameHeight_ || lzw_->finish()))
            return;
        decodeWithGiflib(storedRow);
    }
    const int result = DGifGetLine(gif_.get(), line_.data(), frameWidth_);
    if (input_->ioError) std::rethrow_exception(input_->ioError);
    if (result != GIF_OK) failGif(storedRow);
}

void GifDecoder::decodeWithGiflib(int rows)
{
    lzw_.reset();
    gif_.reset();
    input_ = std::make_unique<GifInput>(source_);
    walkToImage();
    // These rows were plain, and giflib gives them as they were given.
    for (int row = 0; row < rows; ++row) {
        const int result = DGifGetLine(gif_.get(), line_.data(), frameWidth_);
        if (input_->ioError) std::rethrow_exception(input_->ioError);
        if (result != GIF_OK) failGif(row);
    }
}

// Data that ends inside the frame (or an end code before its last pixel)
// ends the picture at the row being read: `storedRow` frame rows came before.
void GifDecoder::failGif(int storedRow)
{
    const int error = gif_->Error;
    if (input_->ended || error == D_GIF_ERR_EOF_TOO_SOON) {
        if (top_ + storedRow < height()) failEndsAtRow(top_ + storedRow + 1);
        fail("the file ends in rows of its image that lie below the picture");
    }
    failGifError(error, "damaged image data");
}

void GifDecoder::failGifError(int error, const char* fallback) const
{
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    const char* reason = GifErrorString(error);
    fail(reason != nullptr ? reason : fallback);
}

void GifDecoder::decodeThrough(int frameRow)
{
    while (decodedRows_ <= frameRow) {
        readLine(decodedRows_);
        ++decodedRows_;
    }
}

// An interlaced frame's rows come in four passes; the whole frame is decoded
// at once, and the visible rows (at most the screen's size) are kept, or only
// the fitted path's grid of them.
void GifDecoder::decodeInterlaced()
{
    frameDecoded_ = true;
    if (hasGrid()) {
        const std::vector<int>& columns = gridColumns();
        frameLease_ = MemoryLease(gridRows().size() * columns.size());
        frame_.assign(gridRows().size() * columns.size(), 0);
        int stored = 0;
        for (std::size_t pass = 0; pass < 4; ++pass) {
            for (int row = kPassStart[pass]; row < frameHeight_; row += kPassStep[pass]) {
                readLine(stored++);
                const int slot = row < visibleHeight_ ? gridSlot(top_ + row) : -1;
                if (slot < 0) continue;
                std::uint8_t* to = frame_.data() + static_cast<std::size_t>(slot) * columns.size();
                for (std::size_t j = 0; j < columns.size(); ++j) {
                    const int x = columns[j] - left_;
                    if (x >= 0 && x < visibleWidth_) to[j] = line_[static_cast<std::size_t>(x)];
                }
            }
        }
        return;
    }
    const auto width = static_cast<std::size_t>(visibleWidth_);
    frameLease_ = MemoryLease(width * static_cast<std::size_t>(visibleHeight_));
    frame_.resize(width * static_cast<std::size_t>(visibleHeight_));
    int stored = 0;
    for (std::size_t pass = 0; pass < 4; ++pass) {
        for (int row = kPassStart[pass]; row < frameHeight_; row += kPassStep[pass]) {
            readLine(stored++);
            if (row >= visibleHeight_) continue;
            std::copy_n(line_.begin(), width,
                        frame_.begin() + static_cast<std::ptrdiff_t>(width * static_cast<std::size_t>(row)));
        }
    }
}

// After the screen's last row: the frame rows nobody sees are decoded all the
// same. A frame without pixels has only its data blocks to pass over.
void GifDecoder::finishFrame()
{
    if (frameWidth_ == 0 || frameHeight_ == 0) {
        int codeSize = 0;
        GifByteType* block = nullptr;
        // giflib's own walk over the data blocks: nothing of them was read.
        lzw_.reset();
        int result = DGifGetCode(gif_.get(), &codeSize, &block);
        while (result == GIF_OK && block != nullptr) result = DGifGetCodeNext(gif_.get(), &block);
        if (input_->ioError) std::rethrow_exception(input_->ioError);
        if (result != GIF_OK) failGif(0);
    } else if (interlaced_) {
        if (!frameDecoded_) decodeInterlaced();
    } else {
        decodeThrough(frameHeight_ - 1);
    }
}

void GifDecoder::colourRow(const std::uint8_t* indices, TColor* out) const
{
    std::fill(out, out + width(), kWhite);
    for (int x = 0; x < visibleWidth_; ++x) out[left_ + x] = colours_[indices[x]];
}

void GifDecoder::fetchRow(TColor* out)
{
    const int frameRow = nextRow() - top_;
    if (frameRow < 0 || frameRow >= visibleHeight_) {
        std::fill(out, out + width(), kWhite);
    } else if (interlaced_) {
        if (!frameDecoded_) decodeInterlaced();
        if (hasGrid()) {
            const int slot = gridSlot(nextRow());
            const std::vector<int>& columns = gridColumns();
            for (std::size_t j = 0; j < columns.size(); ++j) {
                const int x = columns[j] - left_;
                out[columns[j]] = slot >= 0 && x >= 0 && x < visibleWidth_
                                      ? colours_[frame_[static_cast<std::size_t>(slot) * columns.size() + j]]
                                      : kWhite;
            }
        } else {
            colourRow(
                frame_.data() + static_cast<std::size_t>(frameRow) * static_cast<std::size_t>(visibleWidth_),
                out);
        }
    } else {
        decodeThrough(frameRow);
        colourRow(line_.data(), out);
    }
    if (nextRow() + 1 == height()) finishFrame();
}

// The skipped frame rows are decoded all the same: the LZW data must be checked.
void GifDecoder::passRows(int count)
{
    const int last = nextRow() + count - 1;
    const int lastFrameRow = std::min(last - top_, visibleHeight_ - 1);
    if (last + 1 == height()) {
        finishFrame();
    } else if (lastFrameRow >= 0) {
        if (interlaced_) {
            if (!frameDecoded_) decodeInterlaced();
        } else {
            decodeThrough(lastFrameRow);
        }
    }
}

}  // namespace

GifLzwChoice& gifLzwChoice()
{
    static GifLzwChoice choice = GifLzwChoice::Own;
    return choice;
}

std::unique_ptr<RowDecoder> openGifDecoder(const ByteSource& source, const std::string& name)
{
    return std::make_unique<GifDecoder>(source, name);
}
