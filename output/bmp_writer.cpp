#include "output/bmp_writer.h"
// Not yet written: stands here so that everything links while the real one is built.
std::vector<unsigned char> bmpBytes(const Picture&) { return {}; }
void saveBmpFile(const std::string&, const Picture&) {}
