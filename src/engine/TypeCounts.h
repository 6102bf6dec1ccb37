#pragma once

#include "engine/Types.h"

#include <tsl/ordered_map.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora {

// A fast 64-bit string hash (multiply-xorshift over 8-byte words). Tokens are
// short, so per-call overhead matters more than throughput on long keys.
struct TypeHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
    std::size_t operator()(const std::string& s) const noexcept { return (*this)(std::string_view(s)); }
    std::size_t operator()(const char* s) const noexcept { return (*this)(std::string_view(s)); }
};

struct TypeEqual
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Insertion-ordered map type -> Count. Reading an absent type yields 0;
// iteration follows first insertion.
class TypeCounts
{
public:
    using Map = tsl::ordered_map<std::string, Count, TypeHash, TypeEqual>;
    using const_iterator = Map::const_iterator;
    using value_type = Map::value_type;

    Count get(std::string_view type) const;        // 0 when absent
    bool contains(std::string_view type) const;
    void add(std::string_view type, Count n = 1);  // a new type enters at the end (also with n == 0)
    void merge(const TypeCounts& other);           // add() every entry of other, in other's order
    std::size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    void clear() { m_map.clear(); }
    void reserve(std::size_t n) { m_map.reserve(n); }

    // Range-for in insertion order; elements have .first (std::string) and .second (Count).
    const_iterator begin() const { return m_map.cbegin(); }
    const_iterator end() const { return m_map.cend(); }

    // The entry of a type; nullptr when absent.
    const value_type* find(std::string_view type) const;

private:
    Map m_map;
};

} // namespace velmora
