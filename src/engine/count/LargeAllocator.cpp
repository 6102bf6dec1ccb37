/*
 * Serves requests of 1 MiB and more from 2 MiB aligned blocks advised for huge pages, where the
 * platform has them, and the rest from operator new. release repeats the size test to pick the
 * matching deallocator, so it needs the byte count first asked for.
 */
#include "engine/count/LargeAllocator.h"

#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora::largeMemory {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::size_t kUnit = std::size_t(2) << 20;
constexpr std::size_t kLarge = std::size_t(1) << 20;

bool isLarge(std::size_t bytes)
{
    return bytes >= kLarge;
}
#endif

} // namespace

void* allocate(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (isLarge(bytes)) {
        // aligned_alloc wants a multiple of the alignment: 3 MiB becomes 4 MiB.
        const std::size_t rounded = (bytes + kUnit - 1) / kUnit * kUnit;
        void* p = std::aligned_alloc(kUnit, rounded);
        if (!p)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
#endif
    return ::operator new(bytes);
}

void release(void* p, [[maybe_unused]] std::size_t bytes) // unused without huge pages (Windows)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (isLarge(bytes)) {
        std::free(p);
        return;
    }
#endif
    ::operator delete(p);
}

} // namespace velmora::largeMemory
