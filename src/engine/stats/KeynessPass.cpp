#include "engine/stats/KeynessPass.h"

#include "engine/count/TypeCounts.h"
#include "engine/count/TypeTable.h"
#include "engine/stats/KeynessBound.h"
#include "engine/stats/KeynessMeasures.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora {

KeynessPass::KeynessPass(const TypeCounts& target, const TypeCounts& reference, KeywordMap& keywords,
                         EffectMap& effectSizes)
    : m_target(target), m_reference(reference), m_keywords(keywords), m_effectSizes(effectSizes)
{}

namespace {

// Bands of target counts below 64: single counts up to 3, then ever wider,
// so that a type seen in many files moves band a few times only.
constexpr std::uint8_t kBandBounds[] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};

constexpr std::array<std::uint8_t, 64> kBandOf = [] {
    std::array<std::uint8_t, 64> of{};
    std::uint8_t band = 0;
    for (std::size_t o11 = 0; o11 < 64; ++o11) {
        while (o11 >= kBandBounds[band + 1])
            ++band;
        of[o11] = band;
    }
    return of;
}();

} // namespace

void KeynessPass::follow(TypeTable* table)
{
    m_table = table;
    m_filing.reset();
    if (table) {
        m_filing = std::make_unique<Filing>();
        m_filing->lists.resize(Filing::kSmall * Filing::kBands);
        std::vector<TypeTable::Change> stale;
        table->takeChanged(stale); // every type is listed afresh
    }
}

void KeynessPass::list(std::size_t i, Count o11)
{
    Filing& f = *m_filing;
    const std::uint64_t bit = std::uint64_t(1) << (i % 64);
    if (f.large[i / 64] & bit)
        return; // a pass looks at it whatever its counts
    const std::uint8_t o21 = f.o21[i];
    if (static_cast<std::uint64_t>(o11) >= Filing::kSmall || o21 >= Filing::kSmall) {
        f.large[i / 64] |= bit;
        return;
    }
    const std::uint8_t band = kBandOf[static_cast<std::size_t>(o11)];
    if (f.band[i] == band)
        return;
    f.band[i] = band;
    f.lists[o21 * Filing::kBands + band].push_back(static_cast<std::uint32_t>(i));
    ++f.entries;
}

// Lists the types new since the last pass, and again those whose counts
// changed; starts the lists afresh once outdated entries outnumber the types.
void KeynessPass::relist()
{
    Filing& f = *m_filing;
    const std::size_t n = m_o21.size();
    const std::size_t known = f.filed;
    f.large.resize((n + 63) / 64);
    f.look.resize((n + 63) / 64);
    f.band.resize(n, Filing::kUnlisted);
    f.o21.resize(n);
    for (std::size_t i = known; i < n; ++i)
        f.o21[i] = static_cast<std::uint64_t>(m_o21[i]) < Filing::kSmall ? static_cast<std::uint8_t>(m_o21[i])
                                                                         : std::uint8_t(Filing::kSmall);
    m_table->takeChanged(f.changed);
    if (f.entries + f.changed.size() > 2 * n + f.lists.size()) {
        for (std::vector<std::uint32_t>& l : f.lists)
            l.clear();
        f.entries = 0;
        std::fill(f.large.begin(), f.large.end(), 0);
        std::fill(f.band.begin(), f.band.end(), Filing::kUnlisted);
        for (std::size_t i = 0; i < n; ++i)
            list(i, m_o11[i]);
    } else {
        for (std::size_t i = known; i < n; ++i)
            list(i, m_o11[i]);
        for (const TypeTable::Change& c : f.changed)
            if (c.position < known)
                list(c.position, c.count);
    }
    f.filed = n;
    f.changed.clear();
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
    if (m_filing)
        relist();
    const KeynessMeasures measures;
    // r1 or r2 of 0 must reach LL, which fails on it.
    const bool prune = limit.has_value() && r1 > 0 && r2 > 0;
    const KeynessBound bound(r1, r2, form == "LL4", limit.value_or(0.0));
    const auto score = [&](std::size_t i) {
        const std::optional<Number> ll = measures.LL(m_o11[i], m_o21[i], r1, r2, form);
        if (!ll)
            return;
        const double value = toReal(*ll);
        if (limit && !(value > *limit))
            return;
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
    };
    const std::size_t n = m_o21.size();
    if (prune && m_filing) {
        // The types the bound cannot rule out by their small pair, and the
        // large ones, in position order: the same as looking at every type.
        Filing& f = *m_filing;
        for (std::size_t l = 0; l < f.lists.size(); ++l) {
            std::vector<std::uint32_t>& listed = f.lists[l];
            if (listed.empty())
                continue;
            const auto o21 = static_cast<Count>(l / Filing::kBands);
            const std::size_t band = l % Filing::kBands;
            bool ruledOut = true;
            for (std::size_t o11 = kBandBounds[band]; o11 < kBandBounds[band + 1] && ruledOut; ++o11)
                ruledOut = bound.below(static_cast<Count>(o11), o21);
            if (ruledOut)
                continue;
            // The types still in this band, once each; the list keeps them alone.
            std::size_t kept = 0;
            for (const std::uint32_t i : listed) {
                std::uint64_t& word = f.look[i / 64];
                const std::uint64_t bit = std::uint64_t(1) << (i % 64);
                if (f.band[i] != band || (f.large[i / 64] & bit) || (word & bit))
                    continue;
                word |= bit;
                listed[kept++] = i;
            }
            f.entries -= listed.size() - kept;
            listed.resize(kept);
        }
        for (std::size_t w = 0; w < f.large.size(); ++w) {
            std::uint64_t bits = f.large[w] | f.look[w];
            f.look[w] = 0;
            while (bits) {
                const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                bits &= bits - 1;
                if (!bound.below(m_o11[i], m_o21[i]))
                    score(i);
            }
        }
        return;
    }
    // Within a pass the bound depends on a type's two counts alone, and most
    // types have small ones: each pair of small counts is decided once.
    constexpr auto kSmall = static_cast<Count>(Filing::kSmall);
    std::array<signed char, Filing::kSmall * Filing::kSmall> decided;
    decided.fill(-1);
    const auto below = [&](Count o11, Count o21) {
        if (static_cast<std::uint64_t>(o11) >= kSmall || static_cast<std::uint64_t>(o21) >= kSmall)
            return bound.below(o11, o21);
        signed char& d = decided[static_cast<std::size_t>(o11 * kSmall + o21)];
        if (d < 0)
            d = bound.below(o11, o21) ? 1 : 0;
        return d == 1;
    };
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
