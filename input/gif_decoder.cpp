#include "common/errors.h"
#include "input/row_decoder.h"

std::unique_ptr<RowDecoder> openGifDecoder(const ByteSource&, const std::string& name)
{
    throw EDecodeError(name, "not built yet");
}
