#pragma once

#include "engine/count/WorkerVocabulary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {

// Use it for one reading loop: it gives each thread that counts texts its own
// WorkerVocabulary, and all of them go with it.
class VocabularyPool
{
public:
    // A vocabulary that has met maxTypes types is replaced before its next
    // text, which bounds the memory of a loop over a huge vocabulary; the
    // replacement starts numbering afresh, so its texts' types are all new.
    static constexpr std::size_t kMaxTypes = std::size_t(1) << 18;
    // keepsTotals: the vocabularies keep totals (WorkerVocabulary) for a
    // table that is only looked up by name; a replaced one's totals go into
    // a table of the pool's own, and settle() hands over the lot.
    explicit VocabularyPool(std::size_t maxTypes = kMaxTypes, std::size_t firstSlots = WorkerVocabulary::kFirstSlots,
                            bool keepsTotals = false)
        : m_maxTypes(maxTypes), m_firstSlots(std::min(firstSlots, 2 * maxTypes)), m_keepsTotals(keepsTotals)
    {}

    // The first table size for a loop over texts: room for about 256 new
    // types per text, so that a vocabulary over a thousand texts starts near
    // its full size (at most the size maxTypes needs) instead of doubling its
    // way there (each doubling zeroes a new table and moves every type).
    static std::size_t slotsFor(std::size_t texts) { return texts * 512; }

    // The calling thread's vocabulary; a fresh one when its last text was
    // given up part-way or it is full.
    WorkerVocabulary& forThisThread()
    {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_ptr<WorkerVocabulary> replaced;
        WorkerVocabulary* mine = nullptr;
        {
            std::lock_guard lock(m_mutex);
            for (auto& [thread, vocabulary] : m_vocabularies) {
                if (thread != self)
                    continue;
                if (vocabulary->open() || vocabulary->size() >= m_maxTypes) {
                    replaced = std::move(vocabulary);
                    vocabulary = std::make_unique<WorkerVocabulary>(m_nextSerial++, m_firstSlots, m_keepsTotals);
                }
                mine = vocabulary.get();
                break;
            }
            if (!mine) {
                m_vocabularies.emplace_back(
                    self, std::make_unique<WorkerVocabulary>(m_nextSerial++, m_firstSlots, m_keepsTotals));
                mine = m_vocabularies.back().second.get();
            }
        }
        if (replaced && m_keepsTotals) {
            // Its texts' counts stay (a text given up part-way took its own
            // back); its memory goes.
            std::lock_guard lock(m_foldMutex);
            replaced->addTotalsTo(m_folded);
        }
        return *mine;
    }

    // Totals kept, once no thread counts any more: adds every total to into.
    void settle(TypeCounts& into)
    {
        std::lock_guard lock(m_mutex);
        std::lock_guard foldLock(m_foldMutex);
        into.merge(m_folded);
        m_folded.clear();
        for (auto& v : m_vocabularies)
            v.second->addTotalsTo(into);
        m_vocabularies.clear();
    }

private:
    const std::size_t m_maxTypes;
    const std::size_t m_firstSlots;
    const bool m_keepsTotals;
    std::mutex m_mutex;
    std::mutex m_foldMutex;
    TypeCounts m_folded; // replaced vocabularies' totals
    std::vector<std::pair<std::thread::id, std::unique_ptr<WorkerVocabulary>>> m_vocabularies;
    std::uint64_t m_nextSerial = 1;
};

} // namespace velmora
