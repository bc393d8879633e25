#include "common/picture.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "common/errors.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a picture maps in a few milliseconds anyway, and a huge page
// would make a small one take 2 MiB.
constexpr std::size_t kHugeFrom = std::size_t{8} << 20;

std::size_t roundedToHugePages(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* PixelMemory::allocate(std::size_t bytes)
{
    if (bytes < kHugeFrom) return ::operator new(bytes);
    if (bytes > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
    const std::size_t size = roundedToHugePages(bytes);
    void* p = std::aligned_alloc(kHugePage, size);
    if (p == nullptr) throw std::bad_alloc();
    // Advice only: where the kernel has no huge pages it costs speed, nothing else.
    ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void PixelMemory::deallocate(void* p, std::size_t bytes) noexcept
{
    if (bytes < kHugeFrom) {
        ::operator delete(p);
        return;
    }
    std::free(p);
}

void Picture::resize(int width, int height, TColor fill)
{
    if (width < 0 || height < 0) throw Error("negative picture size");
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}
