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
// converted in strips of rows.

#include <fcntl.h>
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
#include <string>

#include "common/errors.h"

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

Picture decodeFrom(QIODevice& device, const std::string& name)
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
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);

    // Size and layout as the header declares them (invalid if the reader does
    // not tell before decoding). Checked first, so that a hostile header is
    // refused before anything is allocated.
    const QSize declared = reader.size();
    const QImage::Format declaredFormat = reader.imageFormat();
    if (declared.isValid() && exceedsLimit(declared, declaredFormat))
        throw EDecodeError(name, tooLargeReason(declared));

    Picture picture;
    QImage image;
    if (declared.isValid() && !declared.isEmpty() && isWordFormat(declaredFormat)) {
        picture.resize(declared.width(), declared.height());
        image = QImage(reinterpret_cast<uchar*>(picture.row(0)), declared.width(), declared.height(),
                       static_cast<qsizetype>(declared.width()) * 4, declaredFormat);
    }
    if (!reader.read(&image)) {
        if (declared.isValid() && exceedsLimit(declared, declaredFormat))
            throw EDecodeError(name, tooLargeReason(declared));
        throw EDecodeError(name, reader.errorString().toStdString());
    }
    if (image.width() <= 0 || image.height() <= 0) throw EDecodeError(name, "Picture has no pixels");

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

// Closes a descriptor unless ownership passed on.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    ~FdGuard()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    void release() { fd_ = -1; }

private:
    int fd_;
};

}  // namespace

Picture DecodePictureFile(const std::string& path)
{
    // The file is opened here rather than by Qt so that "does not exist" and
    // "exists but cannot be read" can be told apart by errno.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) throw EInOutError(EInOutError::kFileNotFound);
        throw EFOpenError(path);
    }
    FdGuard guard(fd);
    struct stat info {};
    // A directory opens for reading on Linux, but holds no picture.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) throw EFOpenError(path);

    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) throw EFOpenError(path);
    guard.release();  // the file closes it from now on
    return decodeFrom(file, path);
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
