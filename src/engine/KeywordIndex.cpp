#include "engine/KeywordIndex.h"

#include <utility>

namespace velmora {

KeywordIndex::KeywordIndex(const std::vector<std::string_view>& keywords)
    : m_keywords(keywords), m_none(static_cast<std::uint32_t>(keywords.size()))
{
    // Each of the two tables at most half full: placing rarely fails.
    unsigned bits = 6;
    while ((std::size_t(1) << bits) < 2 * keywords.size())
        ++bits;
    m_shift = 64 - bits;
    m_first.assign(std::size_t(1) << bits, Slot{0, kFree, m_none});
    m_second = m_first;
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        const std::string_view key = keywords[k];
        Slot slot{firstWord(key.data(), key.size(), key.data() + key.size()), static_cast<std::uint32_t>(key.size()),
                  static_cast<std::uint32_t>(k)};
        if (!insert(slot)) {
            // The keyword left without a place (perhaps another one) waits here.
            m_overflow.emplace(keywords[slot.number], slot.number);
        }
    }
}

// Cuckoo placement: take the first place, moving its holder to its other
// place, and so on. False when the chain runs too long; slot then holds the
// keyword that is left without a place.
bool KeywordIndex::insert(Slot& slot)
{
    for (int moves = 0; moves < 64; ++moves) {
        std::swap(slot, m_first[place1(slot.word, slot.length)]);
        if (slot.length == kFree)
            return true;
        std::swap(slot, m_second[place2(slot.word, slot.length)]);
        if (slot.length == kFree)
            return true;
    }
    return false;
}

std::uint32_t KeywordIndex::findLong(const char* data, std::size_t length, std::uint64_t word) const
{
    // Longer keywords may share their first 8 bytes and length: check both
    // places in full.
    for (const Slot* s : {&m_first[place1(word, length)], &m_second[place2(word, length)]}) {
        if (s->word == word && s->length == length &&
            std::memcmp(m_keywords[s->number].data() + 8, data + 8, length - 8) == 0)
            return s->number;
    }
    if (!m_overflow.empty()) {
        const auto it = m_overflow.find(std::string_view(data, length));
        if (it != m_overflow.end())
            return it->second;
    }
    return m_none;
}

void KeywordHits::reset(const KeywordIndex& index)
{
    const std::size_t n = index.size();
    if (m_counts.size() != n + 1) {
        m_counts.assign(n + 1, 0);
        m_met.assign(n + 1, 0);
    } else {
        for (std::size_t i = 0; i < m_metCount; ++i)
            m_counts[m_met[i]] = 0;
    }
    m_counts[n] = 1; // none: never reported as met
    m_metCount = 0;
}

} // namespace velmora
