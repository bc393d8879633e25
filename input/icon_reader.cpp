#include "input/icon_reader.h"
// Not yet written: stands here so that everything links while the real one is built.
IconReader::IconReader() : IconBuf(new std::uint8_t[kIconBufSize]()) {}
IconReader::ReadResult IconReader::readFile(const std::string&) { return ReadResult::NoEntries; }
IconReader::ReadResult IconReader::readBytes(std::span<const std::uint8_t>) { return ReadResult::NoEntries; }
int IconReader::count() const { return count_; }
IconDirEntry IconReader::entry(int) const { return {}; }
std::string IconReader::itemText(int) const { return {}; }
std::string IconReader::statusText(int) const { return {}; }
void IconReader::decodeEntry(int, Picture&) const {}
std::span<const std::uint8_t> IconReader::buffer() const { return {IconBuf.get(), kIconBufSize}; }
