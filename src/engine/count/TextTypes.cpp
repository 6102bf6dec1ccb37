/*
 * Manages the open-addressing slot table behind a text's token counts and passes it from text to
 * text on a thread. The constructor takes the thread's spare table or allocates one; the
 * destructor empties the slots it used and leaves the larger table as the spare. m_order names the
 * occupied slots, which lets clearing, growing and listing skip the rest of the table.
 */
#include "engine/count/TextTypes.h"

#include "engine/count/LargeAllocator.h"

#include <utility>

namespace velmora {

namespace {

// Slot tables come in whole 2 MiB blocks (see LargeAllocator.h), the table of
// a small text using the start of one.
constexpr std::size_t kBlock = std::size_t(2) << 20;

TextTypes::Slot* allocateSlots(std::size_t& capacity)
{
    // A Slot is 16 bytes, so a request for 64 slots yields one block of 131072.
    const std::size_t bytes = (capacity * sizeof(TextTypes::Slot) + kBlock - 1) / kBlock * kBlock;
    void* p = largeMemory::allocate(bytes);
    std::memset(p, 0, bytes);
    capacity = bytes / sizeof(TextTypes::Slot);
    return static_cast<TextTypes::Slot*>(p);
}

void releaseSlots(TextTypes::Slot* slots, std::size_t capacity)
{
    if (slots)
        largeMemory::release(slots, capacity * sizeof(TextTypes::Slot));
}

// The free slot table of this thread, lent to the text being counted on it.
struct SpareSlots
{
    TextTypes::Slot* slots = nullptr;
    std::size_t capacity = 0;
    ~SpareSlots() { releaseSlots(slots, capacity); }
};
thread_local SpareSlots t_spare;

} // namespace

TextTypes::TextTypes(std::string_view text, std::size_t expectedTypes)
    : m_base(text.data()), m_end(text.data() + text.size())
{
    std::size_t used = 64;
    // Stays a power of two so that used - 1 can serve as the probe mask; 1000 expected types give
    // 2048 slots.
    while (used < 2 * expectedTypes && used < (std::size_t(1) << 26))
        used *= 2;
    if (t_spare.slots && t_spare.capacity >= used) {
        m_slots = t_spare.slots;
        m_capacity = t_spare.capacity;
        t_spare.slots = nullptr; // another text counted meanwhile on this thread gets its own
        t_spare.capacity = 0;
    } else {
        m_capacity = used;
        m_slots = allocateSlots(m_capacity);
    }
    // Probes stay within the first used slots, even when the table is larger.
    m_mask = used - 1;
    m_order.reserve(expectedTypes);
}

TextTypes::~TextTypes()
{
    // The next text on this table relies on every count being zero.
    for (const Seen& t : m_order)
        m_slots[t.slot].count = 0;
    // While the spare is lent out its capacity is 0, so this table takes its place and nothing is
    // left to release.
    if (m_capacity > t_spare.capacity) {
        std::swap(m_slots, t_spare.slots);
        std::swap(m_capacity, t_spare.capacity);
    }
    releaseSlots(m_slots, m_capacity);
}

void TextTypes::grow()
{
    const std::size_t used = 2 * (m_mask + 1);
    std::vector<Slot> held;
    held.reserve(m_order.size());
    for (const Seen& t : m_order) {
        held.push_back(m_slots[t.slot]);
        // The slots may be refilled in place below, where a stale count would pass for an occupied
        // slot.
        m_slots[t.slot].count = 0;
    }
    if (used > m_capacity) {
        std::size_t capacity = used;
        Slot* bigger = allocateSlots(capacity);
        releaseSlots(m_slots, m_capacity);
        m_slots = bigger;
        m_capacity = capacity;
    }
    m_mask = used - 1;
    for (std::size_t k = 0; k < held.size(); ++k) {
        // held[k] belongs to m_order[k]. The types are distinct, so the probe looks only for a
        // free slot.
        std::size_t i = m_order[k].hash & m_mask;
        while (m_slots[i].count != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = held[k];
        m_order[k].slot = static_cast<std::uint32_t>(i);
    }
}

void TextTypes::entries(std::vector<TypeCounts::Pending>& out) const
{
    out.reserve(out.size() + m_order.size());
    for (const Seen& t : m_order) {
        const Slot& s = m_slots[t.slot];
        // Short tokens are viewed in the text too, so the text must outlive the entries.
        out.push_back({std::string_view(m_base + t.first, s.length), Count(s.count), t.hash});
    }
}

} // namespace velmora
