#include "output/include_writer.h"
// Not yet written: stands here so that everything links while the real one is built.
std::string arrayNameFor(std::string_view) { return "mypicture"; }
std::string includeText(const Picture&, std::string_view, std::string_view) { return {}; }
void writeIncludeFile(const std::string&, const Picture&, std::string_view) {}
