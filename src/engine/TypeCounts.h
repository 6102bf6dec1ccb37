#pragma once

#include "engine/Types.h"

#include <tsl/ordered_map.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// A fast 64-bit string hash (multiply-fold over 8-byte words). Tokens are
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
//
// Entries live in one vector in insertion order; an open-addressing table of
// 8-byte slots (32 bits of the hash, 32 bits of entry index) finds them, so a
// lookup usually touches one slot line and one entry.
class TypeCounts
{
public:
    using value_type = std::pair<std::string, Count>;
    using const_iterator = std::vector<value_type>::const_iterator;

    Count get(std::string_view type) const;        // 0 when absent
    bool contains(std::string_view type) const;
    void add(std::string_view type, Count n = 1);  // a new type enters at the end (also with n == 0)
    void add(std::string_view type, Count n, std::uint64_t hash); // hash == TypeHash{}(type)
    void merge(const TypeCounts& other);           // add() every entry of other, in other's order
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear();
    void reserve(std::size_t n);

    // Range-for in insertion order; elements have .first (std::string) and .second (Count).
    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

    // The entry of a type; nullptr when absent.
    const value_type* find(std::string_view type) const;

    // Adds a sequence of (type, count, hash) in order, prefetching ahead: the
    // large maps of a run miss the cache on almost every lookup.
    struct Pending
    {
        std::string_view type;
        Count n;
        std::uint64_t hash;
    };
    void addAll(const Pending* items, std::size_t count);

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    std::uint32_t findIndex(std::string_view type, std::uint64_t hash) const;
    void insertNew(std::string_view type, Count n, std::uint64_t hash);
    void rehash(std::size_t slotCount);
    void prefetchSlot(std::uint64_t hash) const;
    void prefetchEntry(std::uint64_t hash) const;

    std::vector<value_type> m_entries;
    std::vector<std::uint64_t> m_hashes; // parallel to m_entries
    std::vector<std::uint64_t> m_slots;  // (hash >> 32) << 32 | (index + 1); 0: free
    std::size_t m_mask = 0;
};

// Tallies tokens that point into one text in a small table that stays in
// cache, and hands the tallies on to a TypeCounts in order of first
// occurrence, so the result equals adding every token there directly. Most
// tokens of a text repeat a few frequent types; this spares a large map one
// random access per token. The text must outlive the tally until flush().
class TokenTally
{
public:
    explicit TokenTally(TypeCounts& target);
    ~TokenTally();
    TokenTally(const TokenTally&) = delete;
    TokenTally& operator=(const TokenTally&) = delete;

    void add(std::string_view token);
    void flush(); // also runs by itself before the table would overfill

    struct Slot
    {
        std::uint64_t hash;
        const char* data;
        std::uint32_t length;
        std::uint32_t used; // 0: free
        Count count;
    };

private:
    static constexpr std::size_t kSlots = 1 << 13;
    static constexpr std::size_t kMaxTypes = kSlots / 2;

    TypeCounts& m_target;
    std::vector<Slot>* m_slots;          // borrowed per thread, all free between uses
    std::vector<std::uint32_t> m_order;  // slot of each type, first occurrence first
    std::vector<TypeCounts::Pending> m_pending;
};

} // namespace velmora
