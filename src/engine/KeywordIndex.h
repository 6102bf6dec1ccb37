#pragma once

#include "engine/TypeCounts.h"
#include "engine/Types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// The keywords of a run as a small table for ranking, which asks of every
// token of a file whether it is a keyword. A keyword sits in one of two
// places (cuckoo hashing on its first 8 bytes and its length), so a lookup
// reads both and picks without a branch; data-dependent branches would be
// mispredicted for a good share of the tokens, which is what a lookup cost
// otherwise. Longer keywords are confirmed byte for byte.
class KeywordIndex
{
public:
    // keywords: distinct types; a keyword's number is its position here.
    explicit KeywordIndex(const std::vector<std::string_view>& keywords);

    std::size_t size() const { return m_keywords.size(); }
    // The number find() gives a token that is no keyword: size().
    std::uint32_t none() const { return m_none; }
    // The number of the keyword equal to the token at data (a view into a
    // text ending at end), none() when it is none.
    inline std::uint32_t find(const char* data, std::size_t length, const char* end) const;

private:
    struct Slot
    {
        std::uint64_t word;   // the first 8 bytes, zero-padded
        std::uint32_t length; // of the keyword; kFree: no keyword
        std::uint32_t number;
    };
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

    static std::uint64_t firstWord(const char* data, std::size_t length, const char* end)
    {
        static constexpr std::uint64_t masks[9] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFFULL, 0xFFFFFFFFFFULL,
                                                   0xFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFULL, ~0ULL};
        const std::size_t n = length < 8 ? length : 8;
        std::uint64_t word = 0;
        if (data + 8 <= end)
            word = detail::load64(data);
        else
            std::memcpy(&word, data, n);
        return word & masks[n];
    }
    std::size_t place1(std::uint64_t word, std::uint64_t length) const
    {
        return ((word ^ (length * 0x9E3779B97F4A7C15ULL)) * 0xD6E8FEB86659FD93ULL) >> m_shift;
    }
    std::size_t place2(std::uint64_t word, std::uint64_t length) const
    {
        return ((word + (length * 0xC2B2AE3D27D4EB4FULL)) * 0xFF51AFD7ED558CCDULL) >> m_shift;
    }
    bool insert(Slot& slot);
    std::uint32_t findLong(const char* data, std::size_t length, std::uint64_t word) const;

    std::vector<std::string_view> m_keywords;
    std::uint32_t m_none;
    unsigned m_shift = 64;
    std::vector<Slot> m_first, m_second;
    // Keywords that found no place (rare); looked up when the table fails.
    std::unordered_map<std::string_view, std::uint32_t> m_overflow;
};

// Counts of keywords met in one text.
class KeywordHits
{
public:
    void reset(const KeywordIndex& index); // sizes for an index and clears
    // number: a keyword's number or the index's none(), which counts nowhere.
    void add(std::uint32_t number)
    {
        const Count before = m_counts[number]++;
        m_met[m_metCount] = number;
        m_metCount += before == 0; // none's count never starts at 0
    }
    // The keywords met, in order of first occurrence, with their counts.
    std::size_t metCount() const { return m_metCount; }
    std::uint32_t met(std::size_t i) const { return m_met[i]; }
    Count count(std::uint32_t number) const { return m_counts[number]; }

private:
    std::vector<Count> m_counts; // one per keyword, then none's
    std::vector<std::uint32_t> m_met;
    std::size_t m_metCount = 0;
};

inline std::uint32_t KeywordIndex::find(const char* data, std::size_t length, const char* end) const
{
    const std::uint64_t word = firstWord(data, length, end);
    if (length > 8)
        return findLong(data, length, word);
    const Slot& a = m_first[place1(word, length)];
    const Slot& b = m_second[place2(word, length)];
    std::uint32_t number = m_none;
    number = (b.word == word && b.length == length) ? b.number : number;
    number = (a.word == word && a.length == length) ? a.number : number;
    if (number == m_none && !m_overflow.empty()) [[unlikely]] {
        const auto it = m_overflow.find(std::string_view(data, length));
        if (it != m_overflow.end())
            number = it->second;
    }
    return number;
}

} // namespace velmora
