#include "engine/text/NaturalSort.h"

#include "engine/text/Unicode.h"

#include <algorithm>
#include <numeric>

namespace velmora {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int compareBytes(const std::string& a, const std::string& b)
{
    // UTF-8 byte order is code-point order.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

NaturalSortKey::NaturalSortKey(std::string_view path)
{
    std::size_t i = 0;
    const std::size_t n = path.size();
    while (true) {
        std::size_t start = i;
        while (i < n && !isDigit(path[i]))
            ++i;
        m_pieces.push_back(fullLower(path.substr(start, i - start)));
        if (i >= n)
            break;
        start = i;
        while (i < n && isDigit(path[i]))
            ++i;
        std::string_view run = path.substr(start, i - start);
        const std::size_t firstNonZero = run.find_first_not_of('0');
        m_pieces.emplace_back(firstNonZero == std::string_view::npos ? std::string_view{} : run.substr(firstNonZero));
    }
}

int NaturalSortKey::compare(const NaturalSortKey& other) const
{
    const std::size_t common = std::min(m_pieces.size(), other.m_pieces.size());
    for (std::size_t k = 0; k < common; ++k) {
        const std::string& a = m_pieces[k];
        const std::string& b = other.m_pieces[k];
        if (k % 2 == 1 && a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        if (const int c = compareBytes(a, b))
            return c;
    }
    if (m_pieces.size() == other.m_pieces.size())
        return 0;
    return m_pieces.size() < other.m_pieces.size() ? -1 : 1;
}

std::vector<std::size_t> naturalOrder(const std::vector<std::string_view>& paths)
{
    std::vector<NaturalSortKey> keys;
    keys.reserve(paths.size());
    for (const std::string_view p : paths)
        keys.emplace_back(p);
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
    return order;
}

std::vector<std::string> naturalSorted(std::vector<std::string> paths)
{
    const std::vector<std::size_t> order = naturalOrder(std::vector<std::string_view>(paths.begin(), paths.end()));
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (std::size_t idx : order)
        out.push_back(std::move(paths[idx]));
    return out;
}

} // namespace velmora
