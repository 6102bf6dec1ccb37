#pragma once

#include "engine/Types.h"
#include "engine/count/TypeHash.h"
#include "engine/stats/EffectMeasures.h"

#include <tsl/ordered_map.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TypeCounts;
class TypeTable;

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
    // table a separate-files loop merges into) instead of the target map.
    void follow(const TypeTable* table) { m_table = table; }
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
    void refresh();
    std::string_view typeAt(std::size_t i) const;

    const TypeCounts& m_target;
    const TypeCounts& m_reference;
    KeywordMap& m_keywords;
    EffectMap& m_effectSizes;
    const TypeTable* m_table = nullptr;

    const Count* m_o11 = nullptr;          // target count, this pass
    std::vector<Count> m_o21;              // reference count (fixed once the target loop runs)
    std::vector<std::int32_t> m_slot;      // position in the keyword and effect maps, -1 when none
    std::vector<std::uint32_t> m_slotType; // position in the target counts of each keyword
};

} // namespace velmora
