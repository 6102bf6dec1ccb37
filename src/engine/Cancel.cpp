/*
 * Keeps the running work's give-up conditions per thread: a scope installs them, and
 * checkCancelled, polled from long loops, throws once one holds.
 */
#include "engine/Cancel.h"

namespace velmora {

namespace {

struct Current
{
    const std::atomic<std::size_t>* abandonFrom = nullptr;
    std::size_t item = 0;
    const std::atomic<int>* runFlag = nullptr;
};

thread_local Current t_current;

} // namespace

CancelScope::CancelScope(const std::atomic<std::size_t>& abandonFrom, std::size_t item, const std::atomic<int>* runFlag)
    : m_outerFrom(t_current.abandonFrom), m_outerItem(t_current.item), m_outerFlag(t_current.runFlag)
{
    t_current = {&abandonFrom, item, runFlag};
}

CancelScope::~CancelScope()
{
    // Restores the enclosing scope's conditions, so nested scopes must end in reverse order.
    t_current = {m_outerFrom, m_outerItem, m_outerFlag};
}

void checkCancelled()
{
    const Current& c = t_current;
    // With abandonFrom at 3, items 3 and up throw; item 2 goes on to the flag test.
    if (c.abandonFrom && c.abandonFrom->load(std::memory_order_relaxed) <= c.item)
        throw Cancelled();
    if (c.runFlag && c.runFlag->load(std::memory_order_relaxed) == 0)
        throw Cancelled();
}

} // namespace velmora
