/*
 * Hands out zero-filled blocks that can grow, from the heap when small and, on Linux, from mapped
 * pages at 1 MiB or more. Nothing records which source a block came from: its size alone decides,
 * so callers must pass back the byte count that allocate or reallocate wrote through its
 * reference. A heap block that reaches the limit is copied into a mapping once and remapped from
 * then on.
 */
#include "engine/count/GrowArray.h"

#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora::growMemory {

namespace {

// Below this a block comes from the heap: copying it on growth costs little.
constexpr std::size_t kMapped = std::size_t(1) << 20;
#if defined(__linux__)
constexpr std::size_t kPage = std::size_t(1) << 12;
#endif

// Unused where nothing is mapped (Windows).
[[maybe_unused]] bool mapped(std::size_t bytes)
{
#if defined(__linux__)
    return bytes >= kMapped;
#else
    (void)bytes;
    return false;
#endif
}

#if defined(__linux__)
std::size_t roundToPages(std::size_t bytes)
{
    // 1048577 bytes become 257 pages, or 1052672 bytes.
    return (bytes + kPage - 1) / kPage * kPage;
}

void adviseHuge(void* p, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}
#endif

} // namespace

void* allocate(std::size_t& bytes)
{
#if defined(__linux__)
    if (mapped(bytes)) {
        bytes = roundToPages(bytes);
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        adviseHuge(p, bytes);
        return p;
    }
#endif
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* reallocate(void* p, std::size_t oldBytes, std::size_t& newBytes)
{
#if defined(__linux__)
    if (mapped(oldBytes)) {
        newBytes = roundToPages(newBytes);
        // Pages added at the end arrive zeroed, so no memset is needed. On failure the old mapping
        // stands and still belongs to the caller.
        void* q = mremap(p, oldBytes, newBytes, MREMAP_MAYMOVE);
        if (q == MAP_FAILED)
            throw std::bad_alloc();
        adviseHuge(q, newBytes);
        return q;
    }
    if (mapped(newBytes)) {
        void* q = allocate(newBytes);
        std::memcpy(q, p, oldBytes);
        std::free(p);
        return q;
    }
#endif
    void* q = std::realloc(p, newBytes);
    if (!q)
        throw std::bad_alloc();
    // realloc leaves the added tail unset. newBytes must not be below oldBytes, or the difference
    // wraps.
    std::memset(static_cast<char*>(q) + oldBytes, 0, newBytes - oldBytes);
    return q;
}

void release(void* p, std::size_t bytes)
{
#if defined(__linux__)
    if (mapped(bytes)) {
        munmap(p, bytes);
        return;
    }
#endif
    (void)bytes;
    std::free(p);
}

} // namespace velmora::growMemory
