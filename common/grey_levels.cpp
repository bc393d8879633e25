#include "common/grey_levels.h"

#include "common/errors.h"

void GreyPicture::resize(int width, int height, std::uint8_t fill)
{
    if (width < 0 || height < 0) throw Error("negative picture size");
    width_ = width;
    height_ = height;
    levels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

Picture colourPicture(const GreyPicture& grey, const GreyValues& greys)
{
    Picture colours(grey.width(), grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* src = grey.row(y);
        TColor* dst = colours.row(y);
        for (int x = 0; x < grey.width(); ++x) dst[x] = greyColor(greys[src[x]]);
    }
    return colours;
}
