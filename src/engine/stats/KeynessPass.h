#pragma once

#include "engine/Types.h"
#include "engine/count/TypeTable.h"
#include "engine/count/TypeHash.h"
#include "engine/stats/EffectMeasures.h"

#include <tsl/ordered_map.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TypeCounts;

// keyword -> keyness (reference mode) or keyword-file count (keyword-list mode)
using KeywordMap = tsl::ordered_map<std::string, Number, TypeHash, TypeEqual>;
// keyword -> effect size
using EffectMap = tsl::ordered_map<std::string, double, TypeHash, TypeEqual>;

// Use it for the keyness and effect passes of a run: it scores the target
// types against the reference and keeps the keyword and effect maps.
//
// It keeps arrays indexed by the position of a type in the target counts
// (the type's counts, and its place in the keyword map), so that the passes
// of separate-files mode, one per file, look up the reference and the
// keyword map for a type once only.
class KeynessPass
{
public:
    KeynessPass(const TypeCounts& target, const TypeCounts& reference, KeywordMap& keywords, EffectMap& effectSizes);

    // While a table is set, the passes read the target counts from it (the
    // table a separate-files loop merges into) instead of the target map, and
    // keep its types filed by their counts (see Filing).
    void follow(TypeTable* table);
    // The number of target types the next pass sees.
    std::size_t targetTypes() const;

    // Scores every target type by LL(o11, o21, r1, r2) in the given form
    // ("LL2" or "LL4"). A type with a value that exceeds limit (any value
    // without a limit) enters keywords at the end, or gets its new keyness
    // there if that is larger.
    void keyness(Count r1, Count r2, std::string_view form, std::optional<double> limit);
    // The effect size of every keyword; a new one enters effectSizes at the
    // end, an old one gets the new value if that is larger.
    void effect(EffectMeasures::Measure measure, Count r1, Count r2);

private:
    // A pass after every file would look at every type, though the bound
    // rules out most of them by a small pair of counts. So each type with two
    // counts below 64 is listed under its reference count and a band of
    // target counts (a type whose count moves within its band stays where it
    // is), the others are marked large; a pass decides each small pair once,
    // and looks at the types listed under the bands it cannot rule out
    // wholly (those still there: a listing is not taken back when the type
    // moves on) and at the large ones, in position order. The table's record
    // of changes says which types may have moved.
    struct Filing
    {
        static constexpr std::size_t kSmall = 64;
        static constexpr std::size_t kBands = 12;
        static constexpr std::uint8_t kUnlisted = 0xFF;
        std::size_t filed = 0;                         // types 0 .. filed-1 are listed
        std::size_t entries = 0;                       // in all lists, the outdated ones included
        std::vector<std::vector<std::uint32_t>> lists; // by reference count, then band
        std::vector<std::uint8_t> o21;                 // per type: its reference count, kSmall when larger
        std::vector<std::uint8_t> band;                // per type: the band it is listed under
        std::vector<std::uint64_t> large;              // bit per type
        std::vector<std::uint64_t> look;               // bit per type: this pass looks at it
        std::vector<TypeTable::Change> changed;
    };
    void list(std::size_t i, Count o11);
    void relist();
    void refresh();
    std::string_view typeAt(std::size_t i) const;

    const TypeCounts& m_target;
    const TypeCounts& m_reference;
    KeywordMap& m_keywords;
    EffectMap& m_effectSizes;
    TypeTable* m_table = nullptr;
    std::unique_ptr<Filing> m_filing; // while following a table

    const Count* m_o11 = nullptr;          // target count, this pass
    std::vector<Count> m_o21;              // reference count (fixed once the target loop runs)
    std::vector<std::int32_t> m_slot;      // position in the keyword and effect maps, -1 when none
    std::vector<std::uint32_t> m_slotType; // position in the target counts of each keyword
};

} // namespace velmora
