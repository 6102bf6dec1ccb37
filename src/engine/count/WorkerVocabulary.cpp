/*
 * Counts a text's tokens in an open-addressing table that outlives the text, so types keep their
 * numbers from one text to the next. begin() opens a text, tokens queue up in m_pending, and
 * lookUpPending() sends each through lookUp() to either hit() or insert(). end() flushes the
 * queue, then turns the touched slots into items and zeroes their counts. When totals are kept, no
 * slots are listed as touched, so counts run on across texts until addTotalsTo() reads them.
 */
#include "engine/count/WorkerVocabulary.h"

#include "engine/RunError.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace velmora {

WorkerVocabulary::WorkerVocabulary(std::uint64_t serial, std::size_t slots, bool keepsTotals)
    : m_serial(serial), m_keepsTotals(keepsTotals)
{
    std::size_t size = kFirstSlots;
    // Rounds up to a power of two, as the mask needs: 3000 slots asked for give 4096.
    while (size < slots)
        size *= 2;
    m_slots.resize(size);
    m_mask = m_slots.size() - 1;
}

WorkerVocabulary::~WorkerVocabulary() = default;

void WorkerVocabulary::begin(std::string_view text, File& out)
{
    if (m_out)
        throw std::logic_error("WorkerVocabulary: a text given up part-way");
    // add() reads 16 bytes at once only where they end by this point.
    m_end = text.data() + text.size();
    m_out = &out;
    out.vocabulary = m_serial;
    // Numbers start at 0, so the size before the text is the first number it can hand out.
    out.firstNew = static_cast<std::uint32_t>(m_size);
    out.items.clear();
    out.fresh.clear();
    m_touchedCount = 0;
    m_pendingCount = 0;
    m_counted = 0;
}

void WorkerVocabulary::end()
{
    // Queued tokens point into the text, which must therefore still be alive here.
    lookUpPending();
    File& out = *m_out;
    out.items.reserve(m_touchedCount);
    // A long text's first types have left the caches by now.
    constexpr std::size_t ahead = 16;
    const std::size_t n = m_touchedCount;
    for (std::size_t k = 0; k < n; ++k) {
        if (k + ahead < n)
            __builtin_prefetch(&m_slots[m_touched[k + ahead]], 1);
        Slot& s = m_slots[m_touched[k]];
        out.items.push_back({s.id - 1, s.count});
        // hit() takes a count of 0 as the sign of a type's first occurrence in a text.
        s.count = 0;
    }
    m_touchedCount = 0;
    m_out = nullptr;
}

void WorkerVocabulary::lookUpPending()
{
    const std::size_t n = m_pendingCount;
    // hit() writes the entry after the last even for a type already listed, so the room must be
    // there for every lookup.
    if (!m_keepsTotals && m_touched.size() < m_touchedCount + n) // each lookup adds a slot at most
        m_touched.resize(std::max(2 * m_touched.size(), m_touchedCount + kBatch));
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kAhead < n)
            __builtin_prefetch(&m_slots[m_pending[k + kAhead].hash & m_mask]);
        lookUp(m_pending[k]);
        ++m_counted; // after: a lookup that throws has counted nothing
    }
    m_pendingCount = 0;
}

void WorkerVocabulary::takeBack(std::string_view token)
{
    const TypeHash hash;
    for (std::size_t i = hash(token) & m_mask;; i = (i + 1) & m_mask) {
        Slot& s = m_slots[i];
        if (s.id == 0)
            throw std::logic_error("WorkerVocabulary: a token taken back was never counted");
        if (typeAt(s) != token)
            continue;
        // At a total of 4294967296 the count is 0 with 4294967296 carried; the decrement wraps it
        // to 4294967295 and the carry drops to 0.
        if (s.count-- == 0) // the total went past 32 bits
            m_carried[s.id] -= std::uint64_t(1) << 32;
        return;
    }
}

std::uint64_t WorkerVocabulary::total(const Slot& s) const
{
    // A total of 5000000000 is a count of 705032704 plus 4294967296 carried.
    std::uint64_t t = s.count;
    if (!m_carried.empty())
        if (const auto it = m_carried.find(s.id); it != m_carried.end())
            t += it->second;
    return t;
}

void WorkerVocabulary::addTotalsTo(TypeCounts& into) const
{
    TypeCounts::Pending batch[kBatch];
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        if (s.id == 0)
            continue;
        const std::uint64_t t = total(s);
        if (t == 0)
            continue;
        const std::string_view type = typeAt(s);
        // Checked before the cast, which could not hold the value; batches already handed over
        // stay in into.
        if (t > static_cast<std::uint64_t>(std::numeric_limits<Count>::max()))
            throw CountRangeError(type);
        batch[n++] = {type, static_cast<Count>(t), TypeHash{}(type)};
        if (n == kBatch) {
            into.addAll(batch, n);
            n = 0;
        }
    }
    into.addAll(batch, n);
}

inline void WorkerVocabulary::lookUp(const Token& t)
{
    // Up to 15 bytes, the two words hold the whole type and its length, so comparing them settles
    // equality.
    if (!t.isLong()) {
        for (std::size_t i = t.hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.id == 0)
                return insert(i, t);
            if (s.w0 == t.w0 && s.w1 == t.w1)
                return hit(i);
        }
    }
    const std::size_t length = t.length();
    for (std::size_t i = t.hash & m_mask;; i = (i + 1) & m_mask) {
        const Slot& s = m_slots[i];
        if (s.id == 0)
            return insert(i, t);
        // Equal w1 means both are long and of one length, so w0 is an offset and the byte
        // comparison stays in bounds.
        if (s.w1 == t.w1 && detail::sameBytes(m_bytes.data() + s.w0, t.p, length))
            return hit(i);
    }
}

void WorkerVocabulary::insert(std::size_t slot, const Token& t)
{
    // The id stored is the number + 1 in 32 bits, with 0 kept for free slots; the check comes
    // before anything changes.
    if (m_size >= 0xFFFFFFFEu)
        throw std::length_error("too many types");
    // Keeps the table at most half full, so probes always meet a free slot: 1024 slots take 512
    // types, and the 513th doubles them. The slot found before is then stale and is sought again.
    if (2 * (m_size + 1) > m_slots.size()) {
        grow();
        slot = t.hash & m_mask;
        while (m_slots[slot].id != 0)
            slot = (slot + 1) & m_mask;
    }
    const std::size_t length = t.length();
    std::uint64_t w0 = t.w0;
    if (t.isLong()) {
        // An offset, not a pointer, stays valid when m_bytes moves to grow.
        w0 = m_bytes.size();
        m_bytes.append(t.p, length);
    }
    ++m_size;
    m_slots[slot] = Slot{w0, t.w1, static_cast<std::uint32_t>(m_size), 1};
    if (m_keepsTotals)
        return;
    m_touched[m_touchedCount++] = static_cast<std::uint32_t>(slot);
    m_out->fresh.push_back({std::string_view(t.p, length), 0, t.hash});
}

void WorkerVocabulary::grow()
{
    GrowArray<Slot> bigger;
    bigger.resize(2 * m_slots.size());
    const std::size_t mask = bigger.size() - 1;
    // The current text's slots move: its list follows them.
    std::vector<std::uint32_t> movedTo(m_slots.size(), 0);
    for (std::size_t old = 0; old < m_slots.size(); ++old) {
        const Slot& s = m_slots[old];
        if (s.id == 0)
            continue;
        // Slots store no hash, so it is computed again from the type's bytes.
        std::size_t i = hashAt(s) & mask;
        while (bigger[i].id != 0)
            i = (i + 1) & mask;
        bigger[i] = s;
        movedTo[old] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t k = 0; k < m_touchedCount; ++k)
        m_touched[k] = movedTo[m_touched[k]];
    m_slots = std::move(bigger);
    m_mask = mask;
}

} // namespace velmora
