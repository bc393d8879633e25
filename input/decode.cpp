#include "input/decode.h"
// Not yet written: stands here so that everything links while the real one is built.
#include "common/errors.h"
Picture DecodePictureFile(const std::string&) { throw Error("not implemented"); }
Picture decodePictureBytes(std::span<const std::uint8_t>, const std::string&) { throw Error("not implemented"); }
