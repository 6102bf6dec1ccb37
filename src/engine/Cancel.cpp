#include "engine/Cancel.h"

namespace velmora {

namespace {

struct Current
{
    const std::atomic<std::size_t>* abandonFrom = nullptr;
    std::size_t item = 0;
};

thread_local Current t_current;

} // namespace

CancelScope::CancelScope(const std::atomic<std::size_t>& abandonFrom, std::size_t item)
    : m_outerFrom(t_current.abandonFrom), m_outerItem(t_current.item)
{
    t_current = {&abandonFrom, item};
}

CancelScope::~CancelScope()
{
    t_current = {m_outerFrom, m_outerItem};
}

void checkCancelled()
{
    const Current& c = t_current;
    if (c.abandonFrom && c.abandonFrom->load(std::memory_order_relaxed) <= c.item)
        throw Cancelled();
}

} // namespace velmora
