#pragma once

#include <cstddef>

namespace velmora {

// Memory for the large arrays of a run (type tables and their hash slots).
// Blocks of a megabyte and more come in whole 2 MiB units that the kernel
// may back with huge pages: lookups land all over these arrays, and one TLB
// entry then covers what would take hundreds of small pages; they are also
// faulted in 2 MiB at a time rather than 4 KiB, which matters on virtual
// machines where every page fault is expensive. Smaller blocks, and every
// block on systems without that facility, come from operator new.
namespace largeMemory {
void* allocate(std::size_t bytes); // throws std::bad_alloc
void release(void* p, std::size_t bytes);
} // namespace largeMemory

template <class T>
struct LargeAllocator
{
    using value_type = T;
    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {}
    T* allocate(std::size_t n) { return static_cast<T*>(largeMemory::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { largeMemory::release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace velmora
