#include "input/decode.h"
// Decoding through Qt's image reader, the one place in the core that reads
// picture formats. The reader is told to pick the format by content, to leave
// orientation tags alone and to take the first frame or page. Its pixels come
// out as 0xAARRGGBB words (QRgb); a Picture holds TColor, red in the low byte,
// with every pixel opaque, so partly transparent pixels are blended over white.
//
// Memory: a 32-bit picture is decoded straight into the Picture's own buffer
// (wrapped as a QImage) and converted in place, so the peak stays near one
// copy of the picture; other layouts (indexed, grey, 16 bits a channel) are
// converted in strips of rows. The fitted decode keeps no Picture of full
// size at all: the picture is decoded into fresh memory advised for huge
// pages, and only the rows the fitting draw takes from are converted.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixelFormat>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/unique_fd.h"
#include "input/fit.h"

namespace {

constexpr std::uint64_t kLimitBytes = std::uint64_t{kDecodeAllocationLimitMiB} << 20;

// Channel c of a pixel with alpha a, laid over white: round(c a / 255) + 255 - a.
// c a / 255 is never exactly halfway (255 is odd), so adding 127 rounds exactly.
inline std::uint32_t overWhite(std::uint32_t c, std::uint32_t a)
{
    return (c * a + 127) / 255 + 255 - a;
}

inline TColor fromRgb32(std::uint32_t p)
{
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

inline TColor fromArgb32(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    if (a == 255) return fromRgb32(p);
    const std::uint32_t r = overWhite((p >> 16) & 0xFFu, a);
    const std::uint32_t g = overWhite((p >> 8) & 0xFFu, a);
    const std::uint32_t b = overWhite(p & 0xFFu, a);
    return r | (g << 8) | (b << 16);
}

// Premultiplied channels already hold round(c a / 255); only white's share is
// added. A malformed channel above its alpha is held at 255.
inline TColor fromPremultiplied(std::uint32_t p)
{
    const std::uint32_t white = 255 - (p >> 24);
    const std::uint32_t r = std::min<std::uint32_t>(((p >> 16) & 0xFFu) + white, 255);
    const std::uint32_t g = std::min<std::uint32_t>(((p >> 8) & 0xFFu) + white, 255);
    const std::uint32_t b = std::min<std::uint32_t>((p & 0xFFu) + white, 255);
    return r | (g << 8) | (b << 16);
}

bool isWordFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// Converts `count` QRgb words of one of the word formats to TColor; `from` and
// `to` may be the same memory.
void convertWords(const std::uint32_t* from, TColor* to, std::size_t count, QImage::Format format)
{
    switch (format) {
        case QImage::Format_RGB32:
            for (std::size_t i = 0; i < count; ++i) to[i] = fromRgb32(from[i]);
            break;
        case QImage::Format_ARGB32:
            for (std::size_t i = 0; i < count; ++i) to[i] = fromArgb32(from[i]);
            break;
        default:
            for (std::size_t i = 0; i < count; ++i) to[i] = fromPremultiplied(from[i]);
            break;
    }
}

// Copies a decoded image of any layout into `picture` (already sized),
// converting at most a few MiB of rows at a time.
void copyImage(const QImage& image, Picture& picture)
{
    const int width = image.width();
    const std::size_t count = static_cast<std::size_t>(width);
    if (isWordFormat(image.format())) {
        for (int y = 0; y < image.height(); ++y)
            convertWords(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), picture.row(y),
                         count, image.format());
        return;
    }
    const QImage::Format target = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const int stripRows = std::max(1, static_cast<int>((std::size_t{4} << 20) / (count * 4)));
    for (int top = 0; top < image.height(); top += stripRows) {
        const int rows = std::min(stripRows, image.height() - top);
        const QImage strip = image.copy(0, top, width, rows).convertToFormat(target);
        for (int y = 0; y < rows; ++y)
            convertWords(reinterpret_cast<const std::uint32_t*>(strip.constScanLine(y)), picture.row(top + y),
                         count, target);
    }
}

bool exceedsLimit(QSize size, QImage::Format format)
{
    // Never fewer than the 32 bits a pixel takes in the Picture.
    const int bits = format == QImage::Format_Invalid
                         ? 32
                         : std::max<int>(32, QImage::toPixelFormat(format).bitsPerPixel());
    const std::uint64_t pixels = std::uint64_t(size.width()) * std::uint64_t(size.height());
    return pixels > kLimitBytes * 8 / static_cast<std::uint64_t>(bits);
}

std::string tooLargeReason(QSize size)
{
    return "Picture too large: " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
           " pixels exceed the decoding limit of " + std::to_string(kDecodeAllocationLimitMiB) + " MiB";
}

// The format whose signature `head` starts with, or nothing.
QByteArray formatBySignature(const QByteArray& head)
{
    static const struct {
        const char* signature;
        int length;
        const char* format;
    } kSignatures[] = {
        {"\x89PNG\r\n\x1a\n", 8, "png"}, {"\xff\xd8\xff", 3, "jpeg"}, {"BM", 2, "bmp"},
        {"GIF87a", 6, "gif"},             {"GIF89a", 6, "gif"},       {"II*\0", 4, "tiff"},
        {"MM\0*", 4, "tiff"},
    };
    for (const auto& s : kSignatures) {
        if (head.startsWith(QByteArray::fromRawData(s.signature, s.length))) return s.format;
    }
    return {};
}

// A reader set up for our rules, with the header's size and layout (invalid
// if the reader does not tell before decoding). The declared size is checked
// here, so that a hostile header is refused before anything is allocated.
struct PreparedReader {
    QImageReader reader;
    QSize declared;
    QImage::Format declaredFormat = QImage::Format_Invalid;

    PreparedReader(QIODevice& device, const std::string& name) : reader(&device)
    {
        // Qt's limit is one global for all readers; it is set once, as a static's
        // initialisation, so that decodes on several threads never race on it. The
        // check of the declared size below holds our limit even if someone else
        // changes Qt's later.
        static const bool limitSet = [] {
            QImageReader::setAllocationLimit(kDecodeAllocationLimitMiB);
            return true;
        }();
        (void)limitSet;
        // The common formats are told by their signature, so that only their own
        // handler is loaded; anything else is left to Qt's content detection,
        // which loads every image plugin to ask each whether it can read.
        const QByteArray format = formatBySignature(device.peek(12));
        if (format.isEmpty()) {
            reader.setDecideFormatFromContent(true);
        } else {
            reader.setFormat(format);
            reader.setAutoDetectImageFormat(false);
        }
        reader.setAutoTransform(false);
        declared = reader.size();
        declaredFormat = reader.imageFormat();
        if (declared.isValid() && exceedsLimit(declared, declaredFormat))
            throw EDecodeError(name, tooLargeReason(declared));
    }

    // Whether the reader is expected to decode into a 32-bit buffer we hand it.
    bool declaresWords() const
    {
        return declared.isValid() && !declared.isEmpty() && isWordFormat(declaredFormat);
    }

    // Decodes into `image` (reused when its size and layout fit); throws
    // EDecodeError with the reader's reason, or for a picture without pixels.
    void read(QImage& image, const std::string& name)
    {
        if (!reader.read(&image)) {
            if (declared.isValid() && exceedsLimit(declared, declaredFormat))
                throw EDecodeError(name, tooLargeReason(declared));
            throw EDecodeError(name, reader.errorString().toStdString());
        }
        if (image.width() <= 0 || image.height() <= 0) throw EDecodeError(name, "Picture has no pixels");
    }
};

Picture decodeFrom(QIODevice& device, const std::string& name)
{
    PreparedReader prepared(device, name);
    const QSize declared = prepared.declared;

    Picture picture;
    QImage image;
    if (prepared.declaresWords()) {
        picture.resize(declared.width(), declared.height());
        image = QImage(reinterpret_cast<uchar*>(picture.row(0)), declared.width(), declared.height(),
                       static_cast<qsizetype>(declared.width()) * 4, prepared.declaredFormat);
    }
    prepared.read(image, name);

    const bool decodedInPlace =
        !picture.empty() && image.constBits() == reinterpret_cast<const uchar*>(picture.row(0)) &&
        image.width() == picture.width() && image.height() == picture.height() &&
        image.bytesPerLine() == static_cast<qsizetype>(picture.width()) * 4 && isWordFormat(image.format());
    if (decodedInPlace) {
        const QImage::Format format = image.format();
        image = QImage();  // let go of the wrapped buffer before rewriting it
        TColor* pixels = picture.row(0);
        convertWords(pixels, pixels, picture.pixels().size(), format);
        return picture;
    }

    picture = Picture();  // free a buffer the reader did not use before the copy
    picture.resize(image.width(), image.height());
    copyImage(image, picture);
    return picture;
}

void openPictureFile(QFile& file, const std::string& path)
{
    // The file is opened here rather than by Qt so that "does not exist" and
    // "exists but cannot be read" can be told apart by errno.
    // Opened non-blocking so that a FIFO without a writer cannot hang us; it then
    // reads as empty. Blocking reads are switched back on for pipes that have one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) throw EInOutError(EInOutError::kFileNotFound);
        throw EFOpenError(path);
    }
    UniqueFd guard(fd);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw EFOpenError(path);
    struct stat info {};
    // A directory opens for reading on Linux, but holds no picture.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) throw EFOpenError(path);

    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) throw EFOpenError(path);
    guard.release();  // the file closes it from now on
}

// Memory for a decoder to write a large picture into once. Fresh pages are
// faulted in one at a time as the decoder reaches them; asking for huge pages
// turns the 24,000 faults of a 24-megapixel picture into fewer than 50 and
// more than halves its decoding time. Nothing is initialised: the decoder
// writes every byte.
class PixelBuffer {
public:
    explicit PixelBuffer(std::size_t bytes)
    {
        const bool huge = bytes >= kHugeFrom;
        const std::size_t align = huge ? kHugePage : 64;
        const std::size_t size = (bytes + align - 1) / align * align;
        data_.reset(static_cast<uchar*>(std::aligned_alloc(align, size)));
        if (!data_) throw std::bad_alloc();
        // Advice only: where the kernel has no huge pages it costs speed, nothing else.
        if (huge) ::madvise(data_.get(), size, MADV_HUGEPAGE);
    }
    uchar* data() const { return data_.get(); }

private:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // Below this a picture decodes in a few milliseconds anyway, and a huge
    // page would make a small one take 2 MiB.
    static constexpr std::size_t kHugeFrom = std::size_t{8} << 20;
    struct Free {
        void operator()(uchar* p) const { std::free(p); }
    };
    std::unique_ptr<uchar, Free> data_;
};

}  // namespace

Picture DecodePictureFile(const std::string& path)
{
    QFile file;
    openPictureFile(file, path);
    return decodeFrom(file, path);
}

Picture decodeFittedPictureFile(const std::string& path)
{
    QFile file;
    openPictureFile(file, path);
    PreparedReader prepared(file, path);

    // Declared before the image, so the image lets go of it first.
    std::optional<PixelBuffer> buffer;
    QImage image;
    if (prepared.declaresWords()) {
        const QSize size = prepared.declared;
        const auto bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
        buffer.emplace(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height()));
        image = QImage(buffer->data(), size.width(), size.height(), bytesPerLine, prepared.declaredFormat);
    }
    prepared.read(image, path);

    Picture fit;
    if (isWordFormat(image.format())) {
        // Only the rows the draw takes from are converted, each exactly as
        // DecodePictureFile converts every row.
        const QImage::Format format = image.format();
        const auto width = static_cast<std::size_t>(image.width());
        std::vector<TColor> row(width);
        FitPicture(image.width(), image.height(), [&](int y) {
            convertWords(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), row.data(), width, format);
            return row.data();
        }, fit);
        return fit;
    }
    // Indexed, grey and 16-bit layouts take the general conversion.
    Picture full(image.width(), image.height());
    copyImage(image, full);
    image = QImage();
    buffer.reset();
    FitPicture(full, fit);
    return fit;
}

Picture decodePictureBytes(std::span<const std::uint8_t> bytes, const std::string& name)
{
    // Wraps the caller's bytes without copying; the buffer only reads them.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decodeFrom(buffer, name);
}
