/*
 * Orders paths so that digit runs compare by numeric value and letters without regard to case.
 * Each path becomes a key, one buffer of lowered text with end offsets that cut it into
 * alternating text and digit pieces. Two keys are compared piece by piece, and the sort arranges
 * indexes into the keys, from which the sorted strings are then built.
 */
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

int compareBytes(std::string_view a, std::string_view b)
{
    // UTF-8 byte order is code-point order.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

NaturalSortKey::NaturalSortKey(std::string_view path)
{
    m_text.reserve(path.size());
    std::size_t i = 0;
    const std::size_t n = path.size();
    const auto end = [this] { m_ends.push_back(static_cast<std::uint32_t>(m_text.size())); };
    while (true) {
        std::size_t start = i;
        bool ascii = true;
        for (; i < n && !isDigit(path[i]); ++i)
            ascii &= static_cast<unsigned char>(path[i]) < 0x80;
        const std::string_view text = path.substr(start, i - start);
        if (ascii) {
            for (const char c : text)
                m_text += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        } else {
            m_text += fullLower(text);
        }
        // Closed even when empty, so that digits stay at odd indexes: "7b" gives "", "7", "b".
        end();
        if (i >= n)
            break;
        start = i;
        while (i < n && isDigit(path[i]))
            ++i;
        std::string_view run = path.substr(start, i - start);
        // "007" and "7" give the same piece; a run of zeros gives an empty one, below every other
        // number.
        const std::size_t firstNonZero = run.find_first_not_of('0');
        if (firstNonZero != std::string_view::npos)
            m_text += run.substr(firstNonZero);
        end();
    }
}

int NaturalSortKey::compare(const NaturalSortKey& other) const
{
    const std::size_t common = std::min(pieces(), other.pieces());
    for (std::size_t k = 0; k < common; ++k) {
        const std::string_view a = piece(k);
        const std::string_view b = other.piece(k);
        // Without leading zeros the longer run is the larger number: "9" comes before "10" by
        // length, and no run is too long to compare.
        if (k % 2 == 1 && a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        if (const int c = compareBytes(a, b))
            return c;
    }
    if (pieces() == other.pieces())
        return 0;
    return pieces() < other.pieces() ? -1 : 1;
}

std::vector<std::size_t> naturalOrder(const std::vector<std::string_view>& paths)
{
    std::vector<NaturalSortKey> keys;
    keys.reserve(paths.size());
    for (const std::string_view p : paths)
        keys.emplace_back(p);
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so paths with equal keys, such as "A01" and "a1", keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
    return order;
}

std::vector<std::string> naturalSorted(std::vector<std::string> paths)
{
    // The views point into paths, so the order must be finished before any string is moved out.
    const std::vector<std::size_t> order = naturalOrder(std::vector<std::string_view>(paths.begin(), paths.end()));
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (std::size_t idx : order)
        out.push_back(std::move(paths[idx]));
    return out;
}

} // namespace velmora
