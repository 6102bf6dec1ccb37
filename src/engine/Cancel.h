#pragma once

#include <atomic>
#include <cstddef>
#include <exception>

namespace velmora {

// Work done ahead of need (OrderedPrefetch) whose result nobody will take any
// more, a file after a failed one or after the run stopped, is given up
// part-way instead of finished: the long loops over a file (reading,
// decoding, lower-casing, tokenising) call checkCancelled() about once a
// megabyte. It throws Cancelled in such work and does nothing elsewhere, so
// the run's own thread always finishes what it begins.
struct Cancelled : std::exception
{
    const char* what() const noexcept override { return "work given up"; }
};

// While alive, the work on this thread is item `item` of a pool, given up
// once `abandonFrom` is at or below it, or, with a run flag (work the run's
// own thread does ahead of need), once the flag is 0.
class CancelScope
{
public:
    CancelScope(const std::atomic<std::size_t>& abandonFrom, std::size_t item,
                const std::atomic<int>* runFlag = nullptr);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<std::size_t>* m_outerFrom;
    std::size_t m_outerItem;
    const std::atomic<int>* m_outerFlag;
};

void checkCancelled();

// Bytes of a file between two checks.
constexpr std::size_t kCancelCheckBytes = std::size_t(1) << 20;

} // namespace velmora
