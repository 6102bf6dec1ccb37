#pragma once

#include "engine/Types.h"
#include "engine/count/TypeCounts.h"
#include "engine/count/VocabularyMerge.h"
#include "engine/count/WorkerVocabulary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velmora {

// Use it for the target counts of a separate-files loop, whose keyness
// passes read the counts as one array while the loop goes on.
//
// Accumulates the per-file type counts of a reading loop, insertion-ordered,
// merging with hashes computed beforehand (on the threads that counted the
// files). Moved into the run's TypeCounts once the loop ends.
class TypeTable
{
public:
    // The counts by position, as an array.
    class Counts
    {
    public:
        explicit Counts(const TypeCounts& table) : m_table(table) {}
        const Count* data() const { return m_table.counts(); }
        std::size_t size() const { return m_table.size(); }
        Count operator[](std::size_t i) const { return m_table.counts()[i]; }
        Count at(std::size_t i) const
        {
            if (i >= size())
                throw std::out_of_range("TypeTable::Counts::at");
            return (*this)[i];
        }

    private:
        const TypeCounts& m_table;
    };

    // items of distinct types; positions, when given, receives the position
    // (in insertion order) of each item's type. A count that would leave the
    // 64-bit range throws CountRangeError, as TypeCounts::add does.
    void merge(const TypeCounts::Pending* items, std::size_t count, std::uint32_t* positions = nullptr)
    {
        m_positions.resize(count);
        m_table.addAll(items, count, m_positions.data());
        log(positions);
    }
    // The same for a text counted in a worker's vocabulary.
    void merge(const WorkerVocabulary::File& file, VocabularyMerge& by, std::uint32_t* positions = nullptr)
    {
        m_positions.resize(file.items.size());
        by.merge(file, m_table, m_positions.data());
        log(positions);
    }
    // A count that changed, and its value then.
    struct Change
    {
        std::uint32_t position;
        Count count;
    };
    // The changes since the last call, in order (a type may appear more than
    // once), so that a pass can look at those types alone.
    void takeChanged(std::vector<Change>& out)
    {
        out.swap(m_changed);
        m_changed.clear();
    }
    std::size_t size() const { return m_table.size(); }
    Counts counts() const { return Counts(m_table); }
    const TypeCounts& table() const { return m_table; }
    // Adds every type to out, in first-occurrence order.
    void addTo(TypeCounts& out) const { out.merge(m_table); }
    // The same, giving the table's memory to out when out is empty.
    void moveTo(TypeCounts& out)
    {
        if (out.empty())
            out = std::move(m_table);
        else
            out.merge(m_table);
        m_table.clear();
        m_changed.clear();
    }

private:
    // Records the merged types' new counts while they are in cache.
    void log(std::uint32_t* positions)
    {
        const Count* counts = m_table.counts();
        for (const std::uint32_t position : m_positions)
            m_changed.push_back({position, counts[position]});
        if (positions)
            std::copy(m_positions.begin(), m_positions.end(), positions);
    }

    TypeCounts m_table;
    std::vector<std::uint32_t> m_positions;
    std::vector<Change> m_changed;
};

} // namespace velmora
