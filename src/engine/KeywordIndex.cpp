#include "engine/KeywordIndex.h"

namespace velmora {

KeywordIndex::KeywordIndex(const std::vector<std::string_view>& keywords)
    : m_keywords(keywords)
{
    // At most a quarter full: a token that is no keyword mostly meets a free
    // slot at once.
    std::size_t capacity = 64;
    while (capacity < 4 * keywords.size())
        capacity *= 2;
    m_slots.assign(capacity, Slot{0, 0, kNone});
    m_mask = capacity - 1;
    m_filter.assign((std::size_t(1) << kFilterBits) / 64, 0);
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        const std::string_view key = keywords[k];
        const auto number = static_cast<std::uint32_t>(k);
        const std::uint64_t bit = sketch(key.data(), key.size(), key.data() + key.size());
        m_filter[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        if (key.empty()) {
            m_hasEmpty = true;
            m_emptyNumber = number;
            continue;
        }
        std::uint64_t word = 0;
        const auto hash = static_cast<std::uint64_t>(TypeHash{}(key));
        if (key.size() <= 8)
            std::memcpy(&word, key.data(), key.size());
        else
            word = hash;
        std::size_t i = hash & m_mask;
        while (m_slots[i].number != kNone)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{word, static_cast<std::uint32_t>(key.size()), number};
    }
}

void KeywordHits::reset(std::size_t keywords)
{
    for (const std::uint32_t k : m_met)
        m_counts[k] = 0;
    m_met.clear();
    if (m_counts.size() != keywords)
        m_counts.assign(keywords, 0);
}

} // namespace velmora
