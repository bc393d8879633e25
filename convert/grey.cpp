#include "convert/grey.h"
// Not yet written: stands here so that everything links while the real one is built.
std::uint8_t greyLevel(TColor, const BarPositions&) { return 0; }
void greyConvert(const Picture& fit, Picture& grey, const BarPositions&) { grey.resize(fit.width(), fit.height()); }
