#include "engine/count/TokenTally.h"

namespace velmora {

namespace {
// The tally table of this thread while a tally uses it; one table per thread
// is reused by every text it counts.
thread_local std::vector<TokenTally::Slot>* t_sharedSlots = nullptr;
} // namespace

TokenTally::TokenTally(TypeCounts& target, std::size_t expectedTypes)
    : m_target(target)
{
    std::size_t used = 64;
    while (used < 2 * expectedTypes && used < kSlots)
        used *= 2;
    m_mask = used - 1;
    m_maxTypes = used / 2;
    m_order.reserve(m_maxTypes);
    thread_local std::vector<Slot> shared;
    if (t_sharedSlots == nullptr) {
        if (shared.size() != kSlots)
            shared.assign(kSlots, Slot{});
        t_sharedSlots = &shared;
        m_slots = &shared;
    } else {
        m_slots = new std::vector<Slot>(kSlots); // a tally already runs on this thread
    }
}

TokenTally::~TokenTally()
{
    // Leave the shared table all free for the next text.
    for (const std::uint32_t i : m_order)
        (*m_slots)[i].used = 0;
    if (t_sharedSlots == m_slots)
        t_sharedSlots = nullptr;
    else
        delete m_slots;
}

void TokenTally::widen()
{
    std::vector<Slot>& slots = *m_slots;
    std::vector<Slot> held;
    held.reserve(m_order.size());
    for (const std::uint32_t i : m_order) {
        held.push_back(slots[i]);
        slots[i].used = 0;
    }
    m_mask = m_mask * 2 + 1;
    m_maxTypes *= 2;
    m_order.clear();
    for (const Slot& s : held) {
        std::size_t i = s.hash & m_mask;
        while (slots[i].used)
            i = (i + 1) & m_mask;
        slots[i] = s;
        m_order.push_back(static_cast<std::uint32_t>(i));
    }
}

void TokenTally::flush()
{
    std::vector<Slot>& slots = *m_slots;
    m_pending.clear();
    for (const std::uint32_t i : m_order) {
        Slot& s = slots[i];
        m_pending.push_back({std::string_view(s.data, s.length), s.count, s.hash});
        s.used = 0;
    }
    m_order.clear();
    m_target.addAll(m_pending.data(), m_pending.size());
}

} // namespace velmora
