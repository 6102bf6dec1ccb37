#pragma once

#include "engine/Types.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/TypeHash.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora {

// Use it to count the tokens of a text into a TypeCounts directly, when the
// text is too long for a TextTypes table of its own.
//
// Tallies tokens that point into one text in a small table that stays in
// cache, and hands the tallies on to a TypeCounts in order of first
// occurrence, so the result equals adding every token there directly. Most
// tokens of a text repeat a few frequent types; this spares a large map one
// random access per token. The text must outlive the tally until flush().
class TokenTally
{
public:
    // expectedTypes sizes the table (a small text uses a small, cache-friendly part of it).
    explicit TokenTally(TypeCounts& target, std::size_t expectedTypes = kMaxTypes);
    ~TokenTally();
    TokenTally(const TokenTally&) = delete;
    TokenTally& operator=(const TokenTally&) = delete;

    void add(std::string_view token);
    void flush(); // also runs by itself before the table would overfill

    struct Slot
    {
        std::uint64_t hash;
        const char* data;
        std::uint32_t length;
        std::uint32_t used; // 0: free
        Count count;
    };

private:
    void widen();

    static constexpr std::size_t kSlots = 1 << 13;
    static constexpr std::size_t kMaxTypes = kSlots / 2;

    TypeCounts& m_target;
    std::size_t m_mask;      // slots in use, less one
    std::size_t m_maxTypes;  // types held before a flush
    std::vector<Slot>* m_slots;          // borrowed per thread, all free between uses
    std::vector<std::uint32_t> m_order;  // slot of each type, first occurrence first
    std::vector<TypeCounts::Pending> m_pending;
};

inline void TokenTally::add(std::string_view token)
{
    const std::uint64_t h = TypeHash{}(token);
    if (token.size() > 0xFFFFFFFFu) { // beyond the slot's length field
        flush();
        m_target.add(token, 1, h);
        return;
    }
    std::vector<Slot>& table = *m_slots;
    std::size_t i = h & m_mask;
    for (;;) {
        Slot& s = table[i];
        if (!s.used)
            break;
        if (s.hash == h && s.length == token.size() && detail::sameBytes(s.data, token.data(), token.size())) {
            ++s.count;
            return;
        }
        i = (i + 1) & m_mask;
    }
    if (m_order.size() == m_maxTypes) {
        if (m_mask + 1 < kSlots) { // more types than expected: use a larger part of the table
            widen();
            add(token);
            return;
        }
        flush();
        add(token);
        return;
    }
    table[i] = Slot{h, token.data(), static_cast<std::uint32_t>(token.size()), 1, 1};
    m_order.push_back(static_cast<std::uint32_t>(i));
}

} // namespace velmora
