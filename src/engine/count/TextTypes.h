#pragma once

#include "engine/Types.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/TypeHash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace velmora {

// Use it to count one text apart from any map (on a pool thread) and merge
// its types into the run's maps later, in file order.
//
// The distinct tokens of the text with their counts, in order of first
// occurrence, as views into it, each with the hash the merge takes. Tokens of up to 8 bytes (most
// of them) are held in the slot itself, so a lookup touches one slot and not
// the text; longer ones hold an offset into the text, which must therefore be
// shorter than kMaxText (callers check).
class TextTypes
{
public:
    TextTypes(std::string_view text, std::size_t expectedTypes);
    ~TextTypes();
    TextTypes(const TextTypes&) = delete;
    TextTypes& operator=(const TextTypes&) = delete;

    static constexpr std::size_t kMaxText = 0x7FFFFFFFu; // also bounds every count

    void add(std::string_view token); // a view into the text
    std::size_t size() const { return m_order.size(); }
    // Appends the types in order of first occurrence.
    void entries(std::vector<TypeCounts::Pending>& out) const;
    // The count of a type (any string); hash == TypeHash{}(type). 0 when absent.
    Count count(std::string_view type, std::uint64_t hash) const;

    struct Slot
    {
        std::uint64_t word; // up to 8 bytes: the token, zero-padded; longer: hash tag << 32 | offset
        std::uint32_t length;
        std::uint32_t count; // 0: free
    };

private:
    static std::uint64_t shortIndex(std::uint64_t word, std::size_t length)
    {
        return detail::hashShort(word, length); // equals TypeHash of the token
    }
    void insert(std::size_t slot, std::string_view token, std::uint64_t word, std::uint64_t index);
    void grow();

    const char* m_base;
    const char* m_end;
    std::size_t m_mask;
    Slot* m_slots; // borrowed per thread, all free between uses
    std::size_t m_capacity;
    // Each type, first occurrence first: its slot, the offset of its first
    // occurrence, and its TypeHash (also the table's hash).
    struct Seen
    {
        std::uint32_t slot;
        std::uint32_t first;
        std::uint64_t hash;
    };
    std::vector<Seen> m_order;
};

inline void TextTypes::add(std::string_view token)
{
    const std::size_t length = token.size();
    const Slot* table = m_slots;
    if (length <= 8) {
        std::uint64_t word = 0;
        if (token.data() + 8 <= m_end) {
            word = detail::load64(token.data()) & detail::kLowBytes[length];
        } else {
            std::memcpy(&word, token.data(), length);
        }
        const std::uint64_t h = shortIndex(word, length);
        std::size_t i = h & m_mask;
        for (;;) {
            const Slot& s = table[i];
            if (s.count == 0)
                break;
            if (s.word == word && s.length == length) {
                ++m_slots[i].count;
                return;
            }
            i = (i + 1) & m_mask;
        }
        insert(i, token, word, h);
        return;
    }
    const std::uint64_t h = TypeHash{}(token);
    const std::uint64_t tag = h & 0xFFFFFFFF00000000ULL;
    std::size_t i = h & m_mask;
    for (;;) {
        const Slot& s = table[i];
        if (s.count == 0)
            break;
        if (s.length == length && (s.word & 0xFFFFFFFF00000000ULL) == tag &&
            detail::sameBytes(m_base + static_cast<std::uint32_t>(s.word), token.data(), length)) {
            ++m_slots[i].count;
            return;
        }
        i = (i + 1) & m_mask;
    }
    insert(i, token, tag | static_cast<std::uint64_t>(token.data() - m_base), h);
}

inline Count TextTypes::count(std::string_view type, std::uint64_t hash) const
{
    const std::size_t length = type.size();
    std::uint64_t word = 0;
    if (length <= 8)
        std::memcpy(&word, type.data(), length);
    else
        word = hash & 0xFFFFFFFF00000000ULL;
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const Slot& s = m_slots[i];
        if (s.count == 0)
            return 0;
        if (s.length != length)
            continue;
        if (length <= 8 ? s.word == word
                        : (s.word & 0xFFFFFFFF00000000ULL) == word &&
                              detail::sameBytes(m_base + static_cast<std::uint32_t>(s.word), type.data(), length))
            return s.count;
    }
}

inline void TextTypes::insert(std::size_t slot, std::string_view token, std::uint64_t word, std::uint64_t index)
{
    if (2 * (m_order.size() + 1) > m_mask + 1) [[unlikely]] {
        // A new type: after growing, its place is the first free slot.
        grow();
        slot = index & m_mask;
        while (m_slots[slot].count != 0)
            slot = (slot + 1) & m_mask;
    }
    m_slots[slot] = Slot{word, static_cast<std::uint32_t>(token.size()), 1};
    m_order.push_back({static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(token.data() - m_base), index});
}

} // namespace velmora
