#pragma once

#include "engine/count/GrowArray.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/TypeHash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// Use it on a pool thread that counts one text after another for a run that
// merges them in file order (VocabularyMerge, on the run's thread).
//
// Numbers every type this thread has met, 0, 1, 2, ... in order of first
// occurrence, and keeps each type's count in the current text beside it. A
// text comes out as (number, count) pairs plus the types first met in it, so
// the run's thread adds a known type's count by its number instead of looking
// it up again: in a corpus of many small files most types of a file are old
// ones. Only its own thread touches it; a text's result holds no pointer into
// it.
class WorkerVocabulary
{
public:
    struct Item
    {
        std::uint32_t id;
        std::uint32_t count;
    };
    // One text as this vocabulary numbers it.
    struct File
    {
        std::uint64_t vocabulary = 0; // its serial; 0: the text yielded no tokens
        std::uint32_t firstNew = 0;   // numbers from here on were first met in this text
        std::vector<Item> items;      // its types in order of first occurrence
        // The types first met in this text, numbered firstNew, firstNew + 1,
        // ...: views into the text with their TypeHash (n is 0).
        std::vector<TypeCounts::Pending> fresh;
    };

    // slots: the table's first size (a power of two), so that a loop over
    // many texts need not grow it step by step from a small one.
    //
    // keepsTotals: for a table that is only looked up by name, never read in
    // order. Each type's count is then its total over this vocabulary's
    // texts, kept as the tokens come; a text comes out with no items and no
    // new types, and nothing of it need be merged on the run's thread.
    explicit WorkerVocabulary(std::uint64_t serial, std::size_t slots = kFirstSlots, bool keepsTotals = false);
    static constexpr std::size_t kFirstSlots = 1024;
    ~WorkerVocabulary();
    WorkerVocabulary(const WorkerVocabulary&) = delete;
    WorkerVocabulary& operator=(const WorkerVocabulary&) = delete;

    std::size_t size() const { return m_size; }
    bool keepsTotals() const { return m_keepsTotals; }
    // Totals kept: the tokens of the open text already in the totals (the
    // first ones of the text), and a way to take them out again one by one,
    // for a text given up part-way.
    std::size_t countedOfText() const { return m_counted; }
    void takeBack(std::string_view token);
    // Totals kept: adds every type with a total above 0 to into, in no
    // particular order.
    void addTotalsTo(TypeCounts& into) const;
    // True from begin() to end(): a text given up part-way leaves it open,
    // its new types unannounced, and the vocabulary must not be used again.
    bool open() const { return m_out != nullptr; }

    // Counts the tokens of text (views into it, until end()) into out.
    void begin(std::string_view text, File& out);
    void add(std::string_view token);
    void end();

private:
    // 24 bytes: a vocabulary of a quarter of a million types must share the
    // caches with its twin on the other core and the run's table.
    struct Slot
    {
        std::uint64_t w0, w1; // the type as TypeCounts keys it; a long one's offset in m_bytes in w0
        std::uint32_t id;     // its number + 1; 0: free
        std::uint32_t count;  // in the current text; 0 outside it
    };
    static_assert(sizeof(Slot) == 24);
    static constexpr std::uint64_t kLong = std::uint64_t(0xFF) << 56;

    // A token's key and hash, computed as it comes; the lookups go in batches
    // that fetch the slots ahead, since most of a vocabulary lies outside the
    // caches and a text's types are mostly rare ones.
    struct Token
    {
        std::uint64_t w0, w1, hash;
        const char* p;
        bool isLong() const { return (w1 & kLong) == kLong; }
        std::size_t length() const { return static_cast<std::size_t>(isLong() ? w1 & ~kLong : w1 >> 56); }
    };
    static constexpr std::size_t kBatch = 256;
    static constexpr std::size_t kAhead = 32; // lookups fetch the slot this many tokens ahead
    void lookUpPending();
    void lookUp(const Token& t);
    void insert(std::size_t slot, const Token& t);
    void grow();
    void hit(std::size_t slot)
    {
        if (m_keepsTotals) {
            if (++m_slots[slot].count == 0) [[unlikely]]
                m_carried[m_slots[slot].id] += std::uint64_t(1) << 32;
            return;
        }
        // Whether a type is new to the text follows no pattern: the slot is
        // written in any case and kept only then, with no branch to mispredict.
        const std::uint32_t before = m_slots[slot].count++;
        m_touched[m_touchedCount] = static_cast<std::uint32_t>(slot);
        m_touchedCount += before == 0;
    }
    std::uint64_t total(const Slot& s) const;
    std::string_view typeAt(const Slot& s) const
    {
        if ((s.w1 & kLong) == kLong)
            return {m_bytes.data() + s.w0, static_cast<std::size_t>(s.w1 & ~kLong)};
        // w0 and w1 lie end to end: the type's bytes, zero-padded.
        return {reinterpret_cast<const char*>(&s.w0), static_cast<std::size_t>(s.w1 >> 56)};
    }
    std::uint64_t hashAt(const Slot& s) const { return TypeHash{}(typeAt(s)); }

    const std::uint64_t m_serial;
    const bool m_keepsTotals;
    std::unordered_map<std::uint32_t, std::uint64_t> m_carried; // totals beyond 32 bits, by id
    std::size_t m_counted = 0;                                  // of the open text, totals kept
    GrowArray<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
    GrowArray<char> m_bytes; // types longer than 15 bytes, end to end
    Token m_pending[kBatch];
    std::size_t m_pendingCount = 0;
    // Slots of the current text's types, first occurrence first: the first
    // m_touchedCount, with room for a batch's more.
    std::vector<std::uint32_t> m_touched;
    std::size_t m_touchedCount = 0;
    const char* m_end = nullptr;
    File* m_out = nullptr;
};

inline void WorkerVocabulary::add(std::string_view token)
{
    const std::size_t length = token.size();
    const char* p = token.data();
    Token t{0, 0, 0, p};
    if (length <= 15 && p + 16 <= m_end) [[likely]] {
        // Without a branch on the length: token lengths follow no pattern,
        // and a mispredicted branch costs as much as the key and the hash.
        const std::size_t low = length < 8 ? length : 8;
        t.w0 = detail::load64(p) & detail::kLowBytes[low];
        t.w1 = (detail::load64(p + 8) & detail::kLowBytes[length - low]) | (std::uint64_t(length) << 56);
        t.hash = detail::hashUpTo15(t.w0, detail::load64(p + (length > 8 ? length - 8 : 0)), length);
    } else if (length <= 15) {
        char b[16] = {};
        std::memcpy(b, p, length);
        t.w0 = detail::load64(b);
        t.w1 = detail::load64(b + 8) | (std::uint64_t(length) << 56);
        t.hash = TypeHash{}(token);
    } else {
        t.hash = TypeHash{}(token);
        t.w1 = kLong | length;
    }
    // The batch's first slots, which its lookups cannot fetch ahead.
    if (m_pendingCount < kAhead)
        __builtin_prefetch(&m_slots[t.hash & m_mask]);
    m_pending[m_pendingCount++] = t;
    if (m_pendingCount == kBatch) [[unlikely]]
        lookUpPending();
}

} // namespace velmora
