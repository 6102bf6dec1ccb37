#include "engine/count/VocabularyMerge.h"

#include <stdexcept>

namespace velmora {

void VocabularyMerge::merge(const WorkerVocabulary::File& file, TypeCounts& into, std::uint32_t* positions)
{
    if (file.vocabulary == 0)
        return;
    std::vector<std::uint32_t>& where = m_positions[file.vocabulary];
    if (where.size() != file.firstNew)
        throw std::logic_error("VocabularyMerge: a text of this vocabulary was left out");
    // Types new to the vocabulary may still be known to the table (another
    // thread met them first); they enter in their order of first occurrence,
    // and no type the vocabulary knew can be new to the table.
    // Their counts are 0 here: adding them finds or makes their places,
    // with the table's lookups fetched ahead.
    const std::size_t known = where.size();
    where.resize(known + file.fresh.size());
    into.addAll(file.fresh.data(), file.fresh.size(), where.data() + known);
    const std::size_t n = file.items.size();
    const WorkerVocabulary::Item* items = file.items.data();
    // Two stages ahead: the number's position, then the count there. Far
    // ahead, since this thread also counts texts, which leave little of the
    // table in its caches (16 and 8 took half as long again).
    constexpr std::size_t far = 48, near = 24;
    for (std::size_t k = 0; k < n; ++k) {
        if (k + far < n)
            __builtin_prefetch(&where[items[k + far].id]);
        if (k + near < n)
            into.prefetchCount(where[items[k + near].id]);
        const std::uint32_t position = where[items[k].id];
        into.addAt(position, items[k].count);
        if (positions)
            positions[k] = position;
    }
}

} // namespace velmora
