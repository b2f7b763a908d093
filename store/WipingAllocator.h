#pragma once

#include <sodium.h>

#include <cstddef>
#include <memory>

namespace kagirio::store {

// A vector of lines keeps short lines inside its own storage, and moving them when it grows
// leaves their bytes behind in the block it gives back: this allocator zeros every block
// before it returns it.
template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* block, std::size_t count) noexcept {
        sodium_memzero(block, count * sizeof(T));
        std::allocator<T>{}.deallocate(block, count);
    }

    template <typename U>
    friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace kagirio::store
