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
    explicit VocabularyPool(std::size_t maxTypes = kMaxTypes, std::size_t firstSlots = WorkerVocabulary::kFirstSlots)
        : m_maxTypes(maxTypes), m_firstSlots(std::min(firstSlots, 2 * maxTypes))
    {}

    // The first table size for a loop over texts: room for about 64 new
    // types per text, so that a vocabulary over thousands of texts starts
    // near its full size (at most the size maxTypes needs) instead of
    // doubling its way there.
    static std::size_t slotsFor(std::size_t texts) { return texts * 128; }

    // The calling thread's vocabulary; a fresh one when its last text was
    // given up part-way or it is full.
    WorkerVocabulary& forThisThread()
    {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard lock(m_mutex);
        for (auto& [thread, vocabulary] : m_vocabularies) {
            if (thread != self)
                continue;
            if (vocabulary->open() || vocabulary->size() >= m_maxTypes)
                vocabulary = std::make_unique<WorkerVocabulary>(m_nextSerial++, m_firstSlots);
            return *vocabulary;
        }
        m_vocabularies.emplace_back(self, std::make_unique<WorkerVocabulary>(m_nextSerial++, m_firstSlots));
        return *m_vocabularies.back().second;
    }

private:
    const std::size_t m_maxTypes;
    const std::size_t m_firstSlots;
    std::mutex m_mutex;
    std::vector<std::pair<std::thread::id, std::unique_ptr<WorkerVocabulary>>> m_vocabularies;
    std::uint64_t m_nextSerial = 1;
};

} // namespace velmora
