#include "engine/stats/KeynessPass.h"

#include "engine/count/TypeCounts.h"
#include "engine/count/TypeTable.h"
#include "engine/stats/KeynessBound.h"
#include "engine/stats/KeynessMeasures.h"

#include <array>
#include <cstdint>

namespace velmora {

KeynessPass::KeynessPass(const TypeCounts& target, const TypeCounts& reference, KeywordMap& keywords,
                         EffectMap& effectSizes)
    : m_target(target), m_reference(reference), m_keywords(keywords), m_effectSizes(effectSizes)
{}

std::size_t KeynessPass::targetTypes() const
{
    return m_table ? m_table->size() : m_target.size();
}

// Brings the per-type arrays up to date with the target counts: new types
// get their reference count (the one lookup by text) and no keyword slot yet.
// The target counts are read where they lie.
void KeynessPass::refresh()
{
    const TypeCounts& target = m_table ? m_table->table() : m_target;
    const std::size_t known = m_o21.size();
    const std::size_t n = target.size();
    m_o11 = target.counts();
    m_o21.resize(n);
    m_slot.resize(n, -1);
    for (std::size_t i = known; i < n; ++i)
        m_o21[i] = m_reference.get(target.typeAt(i));
}

std::string_view KeynessPass::typeAt(std::size_t i) const
{
    return m_table ? m_table->table().typeAt(i) : m_target.typeAt(i);
}

void KeynessPass::keyness(Count r1, Count r2, std::string_view form, std::optional<double> limit)
{
    refresh();
    const KeynessMeasures measures;
    // r1 or r2 of 0 must reach LL, which fails on it.
    const bool prune = limit.has_value() && r1 > 0 && r2 > 0;
    const KeynessBound bound(r1, r2, form == "LL4", limit.value_or(0.0));
    // Within a pass the bound depends on a type's two counts alone, and most
    // types have small ones: each pair of small counts is decided once.
    constexpr Count kSmall = 64;
    std::array<signed char, kSmall * kSmall> decided;
    decided.fill(-1);
    const auto below = [&](Count o11, Count o21) {
        if (static_cast<std::uint64_t>(o11) >= kSmall || static_cast<std::uint64_t>(o21) >= kSmall)
            return bound.below(o11, o21);
        signed char& d = decided[static_cast<std::size_t>(o11 * kSmall + o21)];
        if (d < 0)
            d = bound.below(o11, o21) ? 1 : 0;
        return d == 1;
    };
    const std::size_t n = m_o21.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (prune && below(m_o11[i], m_o21[i]))
            continue;
        const std::optional<Number> ll = measures.LL(m_o11[i], m_o21[i], r1, r2, form);
        if (!ll)
            continue;
        const double value = toReal(*ll);
        if (limit && !(value > *limit))
            continue;
        const std::int32_t slot = m_slot[i];
        if (slot < 0) {
            m_slot[i] = static_cast<std::int32_t>(m_keywords.size());
            m_slotType.push_back(static_cast<std::uint32_t>(i));
            m_keywords.insert({std::string(typeAt(i)), *ll});
        } else {
            auto it = m_keywords.nth(static_cast<std::size_t>(slot));
            if (value > toReal(it->second))
                it.value() = *ll;
        }
    }
}

void KeynessPass::effect(EffectMeasures::Measure measure, Count r1, Count r2)
{
    refresh();
    const EffectMeasures measures;
    const std::size_t k = m_keywords.size();
    for (std::size_t slot = 0; slot < k; ++slot) {
        const std::uint32_t i = m_slotType[slot];
        const double value = (measures.*measure)(m_o11[i], m_o21[i], r1, r2);
        if (slot >= m_effectSizes.size()) {
            m_effectSizes.insert({std::string(typeAt(i)), value});
        } else {
            auto it = m_effectSizes.nth(slot);
            if (value > it->second)
                it.value() = value;
        }
    }
}

} // namespace velmora
