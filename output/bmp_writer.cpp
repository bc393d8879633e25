#include "output/bmp_writer.h"
// The BMP file as Qt's writer makes it from a 24-bit image: a 14-byte file
// header ("BM", file size, pixel data offset 54), the 40-byte
// BITMAPINFOHEADER (width, positive height, 1 plane, 24 bits per pixel, no
// compression), no colour table, then the rows bottom-up, each pixel in B, G,
// R order and each row padded to a multiple of 4 bytes. 24 bits hold the grey
// levels 0, 85, 170 and 255 exactly. Qt's BMP handler is built into QtGui, so
// no QGuiApplication and no display is needed.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <fcntl.h>
#include <unistd.h>
#include <string_view>

#include "common/errors.h"
#include "common/file_io.h"
#include "common/unique_fd.h"

std::vector<unsigned char> bmpBytes(const Picture& picture)
{
    if (picture.empty()) return {};

    QImage image(picture.width(), picture.height(), QImage::Format_RGB888);
    if (image.isNull()) throw EWriteError();
    for (int y = 0; y < picture.height(); ++y) {
        const TColor* src = picture.row(y);
        uchar* dst = image.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            *dst++ = redOf(src[x]);
            *dst++ = greenOf(src[x]);
            *dst++ = blueOf(src[x]);
        }
    }

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(image)) throw EWriteError();
    return std::vector<unsigned char>(data.cbegin(), data.cend());
}

void saveBmpFile(const std::string& path, const Picture& picture)
{
    // Built before the file is touched: a picture that cannot be encoded leaves
    // an existing file as it was.
    const std::vector<unsigned char> bytes = bmpBytes(picture);

    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) throw EFCreateError(path);

    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (writeAll(file.get(), data) != 0) throw EWriteError();
    // Data is handed to the kernel unbuffered, so close is the last step that
    // can still report a failed write (network and quota file systems do).
    if (!file.close()) throw EWriteError();
}
