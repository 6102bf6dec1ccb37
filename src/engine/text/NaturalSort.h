#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Natural order of paths: the text between digit runs in full Unicode lower
// case, compared by code point; runs of 0-9 compared by integer value.
// The key is built from the whole path, so folders decide before file names.
class NaturalSortKey
{
public:
    explicit NaturalSortKey(std::string_view path);
    // <0, 0 or >0, like strcmp.
    int compare(const NaturalSortKey& other) const;
    bool operator<(const NaturalSortKey& other) const { return compare(other) < 0; }

private:
    std::size_t pieces() const { return m_ends.size(); }
    std::string_view piece(std::size_t k) const
    {
        const std::size_t begin = k == 0 ? 0 : m_ends[k - 1];
        return {m_text.data() + begin, m_ends[k] - begin};
    }

    // Alternating pieces: text, digits, text, ..., text, end to end in one
    // string (a run sorts tens of thousands of paths). Digit runs are kept
    // without leading zeros so that value order is length, then bytes.
    std::string m_text;
    std::vector<std::uint32_t> m_ends; // where each piece ends in m_text
};

// The positions of `paths` in natural order. Stable: paths with equal keys
// keep their given order.
std::vector<std::size_t> naturalOrder(const std::vector<std::string_view>& paths);

std::vector<std::string> naturalSorted(std::vector<std::string> paths);

} // namespace velmora
