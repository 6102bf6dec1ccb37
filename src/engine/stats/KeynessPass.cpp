#include "engine/stats/KeynessPass.h"

#include "engine/count/TypeCounts.h"
#include "engine/count/TypeTable.h"
#include "engine/stats/KeynessBound.h"
#include "engine/stats/KeynessMeasures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <thread>

namespace velmora {

KeynessPass::KeynessPass(const TypeCounts& target, const TypeCounts& reference, KeywordMap& keywords,
                         EffectMap& effectSizes)
    : m_target(target), m_reference(reference), m_keywords(keywords), m_effectSizes(effectSizes)
{}

void KeynessPass::follow(TypeTable* table)
{
    m_table = table;
    m_watch.reset();
    if (table) {
        m_watch = std::make_unique<Watch>();
        std::vector<TypeTable::Change> stale;
        table->takeChanged(stale); // the first pass looks at every type
    }
}

bool KeynessPass::watch(Count r1, Count r2, bool fourTerm, std::optional<double> limit)
{
    Watch& w = *m_watch;
    const std::size_t n = m_o21.size();
    w.look.resize((n + 63) / 64);
    for (std::size_t i = w.o21.size(); i < n; ++i)
        w.o21.push_back(static_cast<std::uint64_t>(m_o21[i]) < Watch::kSmall ? static_cast<std::uint8_t>(m_o21[i])
                                                                             : std::uint8_t(Watch::kSmall));
    m_table->takeChanged(w.changed);
    const double total = static_cast<double>(r1) + static_cast<double>(r2);
    const bool same = limit && w.limit <= *limit && w.fourTerm == fourTerm && w.r2 == r2 && w.r1 <= r1 && w.r1 >= 0 &&
                      total <= 2.0 * w.since;
    w.r1 = limit ? r1 : -1; // a pass without a limit rules nothing out
    w.r2 = r2;
    w.fourTerm = fourTerm;
    w.limit = limit.value_or(0.0);
    if (!same) {
        std::fill(w.look.begin(), w.look.end(), ~std::uint64_t(0));
        if (n % 64)
            w.look.back() = (std::uint64_t(1) << (n % 64)) - 1;
        w.since = total;
        w.changed.clear();
    }
    return same;
}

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
    const auto lookUp = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            m_o21[i] = m_reference.get(target.typeAt(i));
    };
    // Each lookup misses the caches, and nothing else runs meanwhile: a
    // large batch is shared with a second thread (a pooled run's only one).
    constexpr std::size_t kShared = std::size_t(1) << 16;
    if (n - known >= kShared) {
        const std::size_t middle = known + (n - known) / 2;
        try {
            std::thread other(lookUp, middle, n);
            lookUp(known, middle);
            other.join();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: all of it here.
        }
    }
    lookUp(known, n);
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
    const bool fourTerm = form == "LL4";
    const KeynessBound bound(r1, r2, fourTerm, limit.value_or(0.0));
    // False when LL finds the type relatively less frequent in the target.
    const auto score = [&](std::size_t i) {
        const std::optional<Number> ll = measures.LL(m_o11[i], m_o21[i], r1, r2, form);
        if (!ll)
            return false;
        const double value = toReal(*ll);
        if (limit && !(value > *limit))
            return true;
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
        return true;
    };
    // Within a pass the bound depends on a type's two counts alone, and most
    // types have small ones: each pair of small counts is decided once.
    constexpr auto kSmall = static_cast<Count>(Watch::kSmall);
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
    if (m_watch) {
        Watch& watched = *m_watch;
        std::vector<std::uint64_t>& look = watched.look;
        if (watch(r1, r2, fourTerm, prune ? limit : std::nullopt)) {
            // The types the file changed, unless their new counts rule
            // them out (the last change of a type holds its count).
            for (const TypeTable::Change& c : watched.changed) {
                const std::uint8_t o21 = watched.o21[c.position];
                if (!below(c.count, o21 < Watch::kSmall ? Count(o21) : m_o21[c.position]))
                    look[c.position / 64] |= std::uint64_t(1) << (c.position % 64);
            }
            watched.changed.clear();
        }
        // In position order, as a pass over every type would go.
        for (std::size_t w = 0; w < look.size(); ++w) {
            std::uint64_t bits = look[w];
            std::uint64_t keep = bits;
            while (bits) {
                const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                const std::uint64_t bit = bits & (~bits + 1);
                bits &= bits - 1;
                if ((prune && below(m_o11[i], m_o21[i])) || !score(i))
                    keep &= ~bit;
            }
            look[w] = keep;
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (prune && below(m_o11[i], m_o21[i]))
            continue;
        score(i);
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
