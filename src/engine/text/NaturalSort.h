#pragma once

#include <cstddef>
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
    // Alternating pieces: text, digits, text, ..., text. Digit runs are kept
    // without leading zeros so that value order is length, then bytes.
    std::vector<std::string> m_pieces;
};

// The positions of `paths` in natural order. Stable: paths with equal keys
// keep their given order.
std::vector<std::size_t> naturalOrder(const std::vector<std::string_view>& paths);

std::vector<std::string> naturalSorted(std::vector<std::string> paths);

} // namespace velmora
