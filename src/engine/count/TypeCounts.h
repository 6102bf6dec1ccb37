#pragma once

#include "engine/Types.h"
#include "engine/count/LargeAllocator.h"

#include <tsl/ordered_map.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

namespace detail {

inline std::uint64_t load64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint64_t mum(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline constexpr std::uint64_t K0 = 0xa0761d6478bd642fULL;
inline constexpr std::uint64_t K1 = 0xe7037ed1a0b428dbULL;
inline constexpr std::uint64_t K2 = 0x8ebc6af09c88c6e3ULL;

// The hash of a string of up to 8 bytes, given as its zero-padded
// little-endian word.
inline std::uint64_t hashShort(std::uint64_t word, std::size_t length)
{
    return mum(word ^ K1, K2 ^ length);
}

inline bool sameBytes(const char* a, const char* b, std::size_t n)
{
    while (n >= 8) {
        if (load64(a) != load64(b))
            return false;
        a += 8;
        b += 8;
        n -= 8;
    }
    if (n >= 4) { // two overlapping 4-byte words cover 4 to 7 bytes
        std::uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, a, 4);
        std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + n - 4, 4);
        std::memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace detail

// A fast 64-bit string hash (multiply-fold over 8-byte words). Tokens are
// short, so per-call overhead matters more than throughput on long keys.
struct TypeHash
{
    using is_transparent = void;
    inline std::size_t operator()(std::string_view s) const noexcept;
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
    using const_iterator = std::vector<value_type, LargeAllocator<value_type>>::const_iterator;

    Count get(std::string_view type) const;        // 0 when absent
    bool contains(std::string_view type) const;
    // A new type enters at the end (also with n == 0). A count that would
    // leave the 64-bit range throws CountRangeError and stays as it was.
    void add(std::string_view type, Count n = 1);
    void add(std::string_view type, Count n, std::uint64_t hash); // hash == TypeHash{}(type)
    void merge(const TypeCounts& other);           // add() every entry of other, in other's order
    // The position of a type in insertion order; a new type enters at the
    // end with count 0. For callers that sum a type's counts apart.
    std::uint32_t positionOrAdd(std::string_view type);
    Count& countAt(std::uint32_t position) { return m_entries[position].second; }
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
    // items of distinct types; positions, when given, receives the position
    // (in insertion order) of each item's type. Throws CountRangeError as
    // add() does; the items before the failing one stay added.
    void addAll(const Pending* items, std::size_t count, std::uint32_t* positions = nullptr);
    // The position of a type in insertion order; none when absent.
    static constexpr std::uint32_t none = 0xFFFFFFFFu;
    std::uint32_t position(std::string_view type) const { return findIndex(type, TypeHash{}(type)); }

private:
    static constexpr std::uint32_t kNone = none;

    std::uint32_t findIndex(std::string_view type, std::uint64_t hash) const;
    void insertNew(std::string_view type, Count n, std::uint64_t hash);
    void addTo(std::uint32_t index, Count n);
    [[noreturn]] void countOutOfRange(std::uint32_t index) const;
    void rehash(std::size_t slotCount);
    void prefetchSlot(std::uint64_t hash) const;
    void prefetchEntry(std::uint64_t hash) const;

    std::vector<value_type, LargeAllocator<value_type>> m_entries;
    std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> m_hashes; // parallel to m_entries
    std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> m_slots;  // (hash >> 32) << 32 | (index + 1); 0: free
    std::size_t m_mask = 0;
};

inline std::size_t TypeHash::operator()(std::string_view s) const noexcept
{
    const char* p = s.data();
    std::size_t n = s.size();
    if (n <= 8) {
        // The bytes as one zero-padded word, so that the file tallies, which
        // hold short tokens as such words, hash them the same way.
        std::uint64_t word = 0;
        if (n >= 4) {
            std::uint32_t x, y;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + n - 4, 4);
            word = x | (std::uint64_t(y) << (8 * (n - 4)));
        } else if (n > 0) {
            const auto c0 = static_cast<unsigned char>(p[0]);
            const auto c1 = static_cast<unsigned char>(p[n >> 1]);
            const auto c2 = static_cast<unsigned char>(p[n - 1]);
            word = c0 | (std::uint64_t(c1) << (8 * (n >> 1))) | (std::uint64_t(c2) << (8 * (n - 1)));
        }
        return static_cast<std::size_t>(detail::hashShort(word, n));
    }
    std::uint64_t h = detail::K0 ^ (n * detail::K2);
    while (n > 16) {
        h = detail::mum(detail::load64(p) ^ detail::K1, detail::load64(p + 8) ^ h);
        p += 16;
        n -= 16;
    }
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
        a = detail::load64(p);
        b = detail::load64(p + n - 8); // overlapping read of the tail
    } else if (n >= 4) {
        std::uint32_t x, y;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else {
        const auto c0 = static_cast<unsigned char>(p[0]);
        const auto c1 = static_cast<unsigned char>(p[n >> 1]);
        const auto c2 = static_cast<unsigned char>(p[n - 1]);
        a = (std::uint64_t(c0) << 16) | (std::uint64_t(c1) << 8) | c2;
    }
    return static_cast<std::size_t>(detail::mum(detail::mum(a ^ detail::K1, b ^ h) ^ detail::K2, detail::K0 ^ s.size()));
}

inline std::uint32_t TypeCounts::findIndex(std::string_view type, std::uint64_t hash) const
{
    if (m_slots.empty())
        return kNone;
    const std::uint64_t tag = hash & 0xFFFFFFFF00000000ULL;
    std::size_t i = hash & m_mask;
    for (;;) {
        const std::uint64_t s = m_slots[i];
        if (s == 0)
            return kNone;
        if ((s & 0xFFFFFFFF00000000ULL) == tag) {
            const auto index = static_cast<std::uint32_t>(s) - 1;
            const std::string& key = m_entries[index].first;
            if (key.size() == type.size() && detail::sameBytes(key.data(), type.data(), type.size()))
                return index;
        }
        i = (i + 1) & m_mask;
    }
}

inline void TypeCounts::add(std::string_view type, Count n)
{
    add(type, n, TypeHash{}(type));
}

inline void TypeCounts::add(std::string_view type, Count n, std::uint64_t hash)
{
    const std::uint32_t index = findIndex(type, hash);
    if (index != kNone)
        addTo(index, n);
    else
        insertNew(type, n, hash);
}

inline void TypeCounts::addTo(std::uint32_t index, Count n)
{
    Count& count = m_entries[index].second;
    Count sum;
    if (__builtin_add_overflow(count, n, &sum)) [[unlikely]]
        countOutOfRange(index);
    count = sum;
}

// Tallies tokens that point into one text in a small table that stays in
// cache, and hands the tallies on to a TypeCounts in order of first
// occurrence, so the result equals adding every token there directly. Most
// tokens of a text repeat a few frequent types; this spares a large map one
// random access per token. The text must outlive the tally until flush().
class TokenTally
{
public:
    // expectedTypes sizes the table (a small text uses a small, cache-friendly part of it).
    explicit TokenTally(TypeCounts& target, std::size_t expectedTypes = kMaxTypes);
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
    void widen();

    static constexpr std::size_t kSlots = 1 << 13;
    static constexpr std::size_t kMaxTypes = kSlots / 2;

    TypeCounts& m_target;
    std::size_t m_mask;      // slots in use, less one
    std::size_t m_maxTypes;  // types held before a flush
    std::vector<Slot>* m_slots;          // borrowed per thread, all free between uses
    std::vector<std::uint32_t> m_order;  // slot of each type, first occurrence first
    std::vector<TypeCounts::Pending> m_pending;
};

inline void TokenTally::add(std::string_view token)
{
    const std::uint64_t h = TypeHash{}(token);
    if (token.size() > 0xFFFFFFFFu) { // beyond the slot's length field
        flush();
        m_target.add(token, 1, h);
        return;
    }
    std::vector<Slot>& table = *m_slots;
    std::size_t i = h & m_mask;
    for (;;) {
        Slot& s = table[i];
        if (!s.used)
            break;
        if (s.hash == h && s.length == token.size() && detail::sameBytes(s.data, token.data(), token.size())) {
            ++s.count;
            return;
        }
        i = (i + 1) & m_mask;
    }
    if (m_order.size() == m_maxTypes) {
        if (m_mask + 1 < kSlots) { // more types than expected: use a larger part of the table
            widen();
            add(token);
            return;
        }
        flush();
        add(token);
        return;
    }
    table[i] = Slot{h, token.data(), static_cast<std::uint32_t>(token.size()), 1, 1};
    m_order.push_back(static_cast<std::uint32_t>(i));
}


// The distinct tokens of one text with their counts, in order of first
// occurrence, as views into that text. A file is counted in a table of its
// own, apart from any map, and its types are merged into the run's maps later
// in file order, with the hashes computed here. Tokens of up to 8 bytes (most
// of them) are held in the slot itself, so a lookup touches one slot and not
// the text; longer ones hold an offset into the text, which must therefore be
// shorter than kMaxText (callers check).
class TextTypes
{
public:
    TextTypes(std::string_view text, std::size_t expectedTypes);
    ~TextTypes();
    TextTypes(const TextTypes&) = delete;
    TextTypes& operator=(const TextTypes&) = delete;

    static constexpr std::size_t kMaxText = 0x7FFFFFFFu; // also bounds every count

    void add(std::string_view token); // a view into the text
    std::size_t size() const { return m_order.size(); }
    // Appends the types in order of first occurrence.
    void entries(std::vector<TypeCounts::Pending>& out) const;
    // The count of a type (any string); hash == TypeHash{}(type). 0 when absent.
    Count count(std::string_view type, std::uint64_t hash) const;

    struct Slot
    {
        std::uint64_t word;   // up to 8 bytes: the token, zero-padded; longer: hash tag << 32 | offset
        std::uint32_t length;
        std::uint32_t count;  // 0: free
    };

private:
    static std::uint64_t shortIndex(std::uint64_t word, std::size_t length)
    {
        return detail::hashShort(word, length); // equals TypeHash of the token
    }
    void insert(std::size_t slot, std::string_view token, std::uint64_t word, std::uint64_t index);
    void grow();

    const char* m_base;
    const char* m_end;
    std::size_t m_mask;
    Slot* m_slots;                        // borrowed per thread, all free between uses
    std::size_t m_capacity;
    // Each type, first occurrence first: its slot, the offset of its first
    // occurrence, and its TypeHash (also the table's hash).
    struct Seen
    {
        std::uint32_t slot;
        std::uint32_t first;
        std::uint64_t hash;
    };
    std::vector<Seen> m_order;
};

inline void TextTypes::add(std::string_view token)
{
    const std::size_t length = token.size();
    const Slot* table = m_slots;
    if (length <= 8) {
        std::uint64_t word = 0;
        if (token.data() + 8 <= m_end) {
            word = detail::load64(token.data());
            if (length < 8)
                word &= (std::uint64_t(1) << (8 * length)) - 1;
        } else {
            std::memcpy(&word, token.data(), length);
        }
        const std::uint64_t h = shortIndex(word, length);
        std::size_t i = h & m_mask;
        for (;;) {
            const Slot& s = table[i];
            if (s.count == 0)
                break;
            if (s.word == word && s.length == length) {
                ++m_slots[i].count;
                return;
            }
            i = (i + 1) & m_mask;
        }
        insert(i, token, word, h);
        return;
    }
    const std::uint64_t h = TypeHash{}(token);
    const std::uint64_t tag = h & 0xFFFFFFFF00000000ULL;
    std::size_t i = h & m_mask;
    for (;;) {
        const Slot& s = table[i];
        if (s.count == 0)
            break;
        if (s.length == length && (s.word & 0xFFFFFFFF00000000ULL) == tag &&
            detail::sameBytes(m_base + static_cast<std::uint32_t>(s.word), token.data(), length)) {
            ++m_slots[i].count;
            return;
        }
        i = (i + 1) & m_mask;
    }
    insert(i, token, tag | static_cast<std::uint64_t>(token.data() - m_base), h);
}

inline Count TextTypes::count(std::string_view type, std::uint64_t hash) const
{
    const std::size_t length = type.size();
    std::uint64_t word = 0;
    if (length <= 8)
        std::memcpy(&word, type.data(), length);
    else
        word = hash & 0xFFFFFFFF00000000ULL;
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const Slot& s = m_slots[i];
        if (s.count == 0)
            return 0;
        if (s.length != length)
            continue;
        if (length <= 8 ? s.word == word
                        : (s.word & 0xFFFFFFFF00000000ULL) == word &&
                              detail::sameBytes(m_base + static_cast<std::uint32_t>(s.word), type.data(), length))
            return s.count;
    }
}

inline void TextTypes::insert(std::size_t slot, std::string_view token, std::uint64_t word, std::uint64_t index)
{
    if (2 * (m_order.size() + 1) > m_mask + 1) [[unlikely]] {
        // A new type: after growing, its place is the first free slot.
        grow();
        slot = index & m_mask;
        while (m_slots[slot].count != 0)
            slot = (slot + 1) & m_mask;
    }
    m_slots[slot] = Slot{word, static_cast<std::uint32_t>(token.size()), 1};
    m_order.push_back({static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(token.data() - m_base), index});
}

} // namespace velmora
