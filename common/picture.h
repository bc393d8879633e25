#pragma once
// A raster of TColor pixels, stored exactly as written (no format conversion),
// so that values such as the icon reader's mask marks 0 and 1 read back unchanged.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "common/color.h"

// Memory for pixels. A large picture is aligned to 2 MiB and advised for huge
// pages: the kernel then maps a 24-megapixel picture in about 50 page faults
// instead of 24,000, which on a virtual machine is most of what loading a
// large photo costs. Small pictures take the ordinary heap.
class PixelMemory {
public:
    static void* allocate(std::size_t bytes);
    static void deallocate(void* p, std::size_t bytes) noexcept;
};

template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(PixelMemory::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { PixelMemory::deallocate(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PixelAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Bytes on the pixel memory, left as the allocation gives them (not zeroed):
// for a buffer that a decoder writes whole before anything reads it.
class PixelBytes {
public:
    PixelBytes() = default;
    explicit PixelBytes(std::size_t size)
        : data_(size > 0 ? static_cast<std::uint8_t*>(PixelMemory::allocate(size)) : nullptr), size_(size)
    {
    }
    PixelBytes(PixelBytes&& other) noexcept : data_(other.data_), size_(other.size_)
    {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    PixelBytes& operator=(PixelBytes&& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    PixelBytes(const PixelBytes&) = delete;
    PixelBytes& operator=(const PixelBytes&) = delete;
    ~PixelBytes()
    {
        if (data_ != nullptr) PixelMemory::deallocate(data_, size_);
    }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class Picture {
public:
    Picture() = default;
    Picture(int width, int height, TColor fill = kWhite) { resize(width, height, fill); }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    // Every pixel is set to `fill` after a resize: a picture nothing was drawn
    // into shows white rather than whatever memory held before.
    void resize(int width, int height, TColor fill = kWhite);

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Outside the picture the read gives kInvalidColor and the write does nothing.
    TColor pixel(int x, int y) const { return contains(x, y) ? pixels_[index(x, y)] : kInvalidColor; }
    void setPixel(int x, int y, TColor c)
    {
        if (contains(x, y)) pixels_[index(x, y)] = c;
    }

    TColor* row(int y) { return pixels_.data() + index(0, y); }
    const TColor* row(int y) const { return pixels_.data() + index(0, y); }
    using Pixels = std::vector<TColor, PixelAllocator<TColor>>;
    const Pixels& pixels() const { return pixels_; }

    bool operator==(const Picture& other) const = default;

private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    Pixels pixels_;
};
