#include "common/errors.h"
#include "input/row_decoder.h"

std::unique_ptr<RowDecoder> openTiffDecoder(const ByteSource&, const std::string& name)
{
    throw EDecodeError(name, "not built yet");
}
