#pragma once

#include "engine/TypeCounts.h"
#include "engine/Types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace velmora {

// The keywords of a run as a small hash table for ranking, which asks of
// every token of a file whether it is a keyword. Most tokens are not, and the
// table is small enough to stay in cache, so such a question usually costs
// one probe of an empty slot.
class KeywordIndex
{
public:
    // keywords: distinct types; a keyword's number is its position here.
    explicit KeywordIndex(const std::vector<std::string_view>& keywords);

    std::size_t size() const { return m_keywords.size(); }
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // The number of the keyword equal to the token at data (a view into a
    // text ending at end), kNone when it is none.
    inline std::uint32_t find(const char* data, std::size_t length, const char* end) const;

private:
    // A cheap sketch of a token (its first 8 bytes and its length) picks a
    // bit of the filter; a clear bit rules the token out without hashing it
    // in full, which is what happens to most tokens.
    static std::uint64_t sketch(const char* data, std::size_t length, const char* end)
    {
        std::uint64_t word;
        if (data + 8 <= end) {
            word = detail::load64(data);
        } else {
            word = 0;
            std::memcpy(&word, data, length < 8 ? length : 8);
        }
        if (length < 8)
            word &= ~(~std::uint64_t(0) << (8 * length)); // length 0 keeps nothing
        return ((word ^ (length * 0x9E3779B97F4A7C15ULL)) * 0xD6E8FEB86659FD93ULL) >> (64 - kFilterBits);
    }
    static constexpr unsigned kFilterBits = 16;
    std::vector<std::uint64_t> m_filter; // 2^kFilterBits bits

    struct Slot
    {
        std::uint64_t word;   // up to 8 bytes: the keyword, zero-padded; longer: its hash
        std::uint32_t length; // of the keyword; 0 with number kNone: free
        std::uint32_t number;
    };
    std::vector<std::string_view> m_keywords;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    bool m_hasEmpty = false;       // the empty token is a keyword
    std::uint32_t m_emptyNumber = kNone;
};

// Counts of keywords met in one text; all zero between texts.
class KeywordHits
{
public:
    void reset(std::size_t keywords); // sizes for an index and clears
    void add(std::uint32_t number)
    {
        if (m_counts[number]++ == 0)
            m_met.push_back(number);
    }
    // The keywords met, in order of first occurrence, with their counts.
    const std::vector<std::uint32_t>& met() const { return m_met; }
    Count count(std::uint32_t number) const { return m_counts[number]; }

private:
    std::vector<Count> m_counts;
    std::vector<std::uint32_t> m_met;
};

inline std::uint32_t KeywordIndex::find(const char* data, std::size_t length, const char* end) const
{
    const std::uint64_t bit = sketch(data, length, end);
    if (!((m_filter[bit >> 6] >> (bit & 63)) & 1))
        return kNone;
    if (length == 0)
        return m_hasEmpty ? m_emptyNumber : kNone;
    std::uint64_t word = 0;
    std::uint64_t hash;
    if (length <= 8) {
        if (data + 8 <= end) {
            word = detail::load64(data);
            if (length < 8)
                word &= (std::uint64_t(1) << (8 * length)) - 1;
        } else {
            std::memcpy(&word, data, length);
        }
        hash = detail::hashShort(word, length);
    } else {
        hash = TypeHash{}(std::string_view(data, length));
        word = hash;
    }
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const Slot& s = m_slots[i];
        if (s.number == kNone)
            return kNone;
        if (s.length == length && s.word == word &&
            (length <= 8 || detail::sameBytes(m_keywords[s.number].data(), data, length)))
            return s.number;
    }
}

} // namespace velmora
