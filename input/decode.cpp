/*
 * Matches the first 12 bytes of a source against a table of signatures and hands the source to the
 * opener of the first entry that fits. The decoder that comes back is then drained into one
 * Picture. The file and memory entry points both run these two steps and differ only in the source
 * they build.
 */
#include "input/decode.h"
// The format is chosen by the first bytes of the data; each format has its own
// small decoder over its codec library (BMP over our own DIB code).

#include <array>
#include <cstring>

#include "common/bytes.h"
#include "common/errors.h"
#include "input/byte_source.h"

namespace {

using OpenDecoder = std::unique_ptr<RowDecoder> (*)(const ByteSource&, const std::string&);

struct Signature {
    std::string_view bytes;
    std::size_t at;  // where in the file the bytes stand
    OpenDecoder open;
};

using namespace std::string_view_literals;

// The sv suffix keeps the zero bytes inside the TIFF signatures; a plain C string would end at the
// first one, leaving just "MM" for both big-endian entries.
const std::array kSignatures = {
    Signature{{reinterpret_cast<const char*>(kPngSignature.data()), kPngSignature.size()}, 0, openPngDecoder},
    Signature{"\xff\xd8\xff"sv, 0, openJpegDecoder},
    Signature{"BM"sv, 0, openBmpDecoder},
    Signature{"GIF87a"sv, 0, openGifDecoder},
    Signature{"GIF89a"sv, 0, openGifDecoder},
    Signature{"II*\0"sv, 0, openTiffDecoder},
    Signature{"MM\0*"sv, 0, openTiffDecoder},
    Signature{"II+\0"sv, 0, openTiffDecoder},  // BigTIFF
    Signature{"MM\0+"sv, 0, openTiffDecoder},
    Signature{"WEBP"sv, 8, openWebpDecoder},  // after "RIFF" and the length
};

}  // namespace

std::unique_ptr<RowDecoder> openPictureDecoder(const ByteSource& source, const std::string& name)
{
    std::array<std::uint8_t, 12> head{};
    const std::size_t got = source.readAt(0, head.data(), head.size());
    const std::string_view start(reinterpret_cast<const char*>(head.data()), got);
    for (const Signature& s : kSignatures) {
        // substr throws when its start lies past the end, hence the min for data shorter than
        // s.at. RIFF files hold other contents too, so an entry at 8 needs both marks.
        if (start.substr(std::min(s.at, start.size())).starts_with(s.bytes) &&
            (s.at == 0 || start.starts_with("RIFF")))
            return s.open(source, name);
    }
    throw EDecodeError(name, "Unsupported image format");
}

Picture readAllRows(RowDecoder& decoder)
{
    Picture picture;
    // A decoder that fills the picture itself ends the work here; otherwise rows are asked for
    // once each, from y = 0 up.
    if (decoder.takeWholePicture(picture)) return picture;
    picture.resize(decoder.width(), decoder.height());
    for (int y = 0; y < decoder.height(); ++y) decoder.readRow(picture.row(y));
    return picture;
}

Picture DecodePictureFile(const std::string& path)
{
    const FileSource source(path);
    return readAllRows(*openPictureDecoder(source, path));
}

Picture decodePictureBytes(std::span<const std::uint8_t> bytes, const std::string& name)
{
    const MemorySource source(bytes);
    return readAllRows(*openPictureDecoder(source, name));
}
