#include "common/picture.h"

#include <stdexcept>

void Picture::resize(int width, int height, TColor fill)
{
    if (width < 0 || height < 0) throw std::invalid_argument("negative picture size");
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}
