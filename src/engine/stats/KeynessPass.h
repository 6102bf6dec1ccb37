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
    // keep the types it must look at (see Watch).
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
    // A pass after every file would look at every type, though between two
    // passes only the merged file's types change their counts. For any other
    // type only the target total grows, which lowers its target share, its
    // keyness and its bound, and a rising limit only rules out more; so a
    // type that the bound or its share ruled out stays ruled out, and a pass
    // looks at the file's types and at those never ruled out (keywords, near
    // misses) alone. The bound's margin covers the rounding of totals up to
    // twice those it was tested with, so every type is looked at again once
    // the total has doubled, and whenever the pass differs otherwise (a
    // smaller target total or limit, another reference or form).
    struct Watch
    {
        static constexpr std::size_t kSmall = 64; // counts whose bound a pass decides once
        std::vector<std::uint64_t> look;          // bit per type: the next pass looks at it
        std::vector<TypeTable::Change> changed;
        std::vector<std::uint8_t> o21; // per type: its reference count, kSmall when larger
        Count r1 = -1, r2 = -1;
        bool fourTerm = false;
        double limit = 0.0;
        double since = 0.0; // r1 + r2 when every type was last looked at
    };
    // Brings the watch up to date for the coming pass. True when it follows
    // a pass it can build on (the file's changes are to be looked at); false
    // when every type is marked to be looked at.
    bool watch(Count r1, Count r2, bool fourTerm, std::optional<double> limit);
    void refresh();
    std::string_view typeAt(std::size_t i) const;

    const TypeCounts& m_target;
    const TypeCounts& m_reference;
    KeywordMap& m_keywords;
    EffectMap& m_effectSizes;
    TypeTable* m_table = nullptr;
    std::unique_ptr<Watch> m_watch; // while following a table

    const Count* m_o11 = nullptr;          // target count, this pass
    std::vector<Count> m_o21;              // reference count (fixed once the target loop runs)
    std::vector<std::int32_t> m_slot;      // position in the keyword and effect maps, -1 when none
    std::vector<std::uint32_t> m_slotType; // position in the target counts of each keyword
};

} // namespace velmora
