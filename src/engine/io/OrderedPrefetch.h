#pragma once

#include "engine/Cancel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmora {

// Works through items 0..count-1 on a small pool of threads, a bounded number
// of items ahead of the consumer, and hands the results out strictly in order.
// A failure of item i is rethrown by take(i) only, so the consumer sees every
// earlier result first. Items read ahead but never taken are discarded
// together with their failures. While the run flag is 0 the pool starts no new
// item; take() then does the item itself, so the consumer never waits on it.
// A consumer that helps does items ahead itself while it waits; those are
// given up as soon as the run flag is 0.
//
// Once an item has failed, no item after it is started, and those in progress
// are given up (Cancel.h): the consumer will stop at the failure. The same
// happens to everything not yet taken when the pool goes, so that going
// never waits for work whose result nobody wants.
template <typename Result>
class OrderedPrefetch
{
public:
    using Work = std::function<Result(std::size_t)>;

    // consumerHelps: while take() waits for an item, the consumer does the
    // next unclaimed one itself, so that a pool of one thread fewer than the
    // cores keeps every core busy without the consumer and a pool thread
    // taking turns on one core.
    OrderedPrefetch(std::size_t count, Work work, const std::atomic<int>* runFlag = nullptr,
                    unsigned workers = defaultWorkers(), bool consumerHelps = false)
        : m_count(count), m_work(std::move(work)), m_runFlag(runFlag), m_consumerHelps(consumerHelps)
    {
        workers = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, workers), std::max<std::size_t>(count, 1)));
        m_window = 4 * workers + 1;
        m_slots.resize(m_window);
        if (count > 0) {
            m_threads.reserve(workers);
            for (unsigned t = 0; t < workers; ++t)
                m_threads.emplace_back([this] { workerLoop(); });
        }
    }

    ~OrderedPrefetch() { stopPool(); }

    // Stops the pool as going does (work in progress is given up) and hands
    // f each result that was done but never taken, in item order: work done
    // ahead may have left traces that the consumer must take back.
    template <typename F>
    void drain(F&& f)
    {
        stopPool();
        for (std::size_t i = m_consumed; i < m_next; ++i) {
            Slot& slot = m_slots[i % m_window];
            if (slot.done && slot.value)
                f(*slot.value);
        }
    }

    OrderedPrefetch(const OrderedPrefetch&) = delete;
    OrderedPrefetch& operator=(const OrderedPrefetch&) = delete;

    // The result of item i; items must be taken as 0, 1, 2, ...
    Result take(std::size_t i)
    {
        std::unique_lock lock(m_mutex);
        if (i == m_next) {
            // Not claimed by the pool: do it here.
            ++m_next;
            ++m_consumed;
            lock.unlock();
            m_workCv.notify_one();
            return m_work(i);
        }
        Slot& slot = m_slots[i % m_window];
        while (!slot.done && m_consumerHelps && mayClaim())
            runNext(lock, true);
        if (!slot.done) {
            m_waitingFor = i;
            m_doneCv.wait(lock, [&] { return slot.done; });
            m_waitingFor = kNobody;
        }
        std::optional<Result> value = std::move(slot.value);
        std::exception_ptr error = slot.error;
        const bool givenUp = slot.givenUp;
        slot = Slot();
        ++m_consumed;
        lock.unlock();
        m_workCv.notify_one(); // one more item may be claimed
        if (givenUp)
            return m_work(i); // not reached: the consumer takes nothing after a failure or a stop
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }

    static unsigned defaultWorkers()
    {
        const unsigned n = std::thread::hardware_concurrency();
        return std::clamp(n, 1u, 8u);
    }
    // The pool for a consumer that helps: one thread per core besides it.
    static unsigned workersBesideConsumer() { return std::max(1u, defaultWorkers() - 1); }

private:
    struct Slot
    {
        bool done = false;
        bool givenUp = false;
        std::optional<Result> value;
        std::exception_ptr error;
    };

    void stopPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancel = true;
            m_abandonFrom.store(0);
        }
        m_workCv.notify_all();
        for (auto& t : m_threads)
            t.join();
        m_threads.clear();
    }

    bool mayClaim() const
    {
        return m_next < m_count && m_next < m_consumed + m_window && m_next < m_abandonFrom.load() &&
               (!m_runFlag || m_runFlag->load(std::memory_order_relaxed) != 0);
    }

    void workerLoop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_workCv.wait(lock, [&] { return m_cancel || mayClaim(); });
            if (m_cancel)
                return;
            runNext(lock, false);
        }
    }

    // Claims the next item and does it, the lock let go meanwhile. The
    // consumer's item is also given up on a stop: the consumer takes nothing
    // after it stops.
    void runNext(std::unique_lock<std::mutex>& lock, bool byConsumer)
    {
        const std::size_t i = m_next++;
        lock.unlock();
        std::optional<Result> value;
        std::exception_ptr error;
        bool givenUp = false;
        try {
            const CancelScope scope(m_abandonFrom, i, byConsumer ? m_runFlag : nullptr);
            value.emplace(m_work(i));
        } catch (const Cancelled&) {
            givenUp = true;
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && i + 1 < m_abandonFrom.load())
            m_abandonFrom.store(i + 1); // nothing after a failure will be taken
        Slot& slot = m_slots[i % m_window];
        slot.value = std::move(value);
        slot.error = error;
        slot.givenUp = givenUp;
        slot.done = true;
        if (m_waitingFor == i) {
            // Woken outside the lock, or the consumer would wake only to
            // wait for it.
            lock.unlock();
            m_doneCv.notify_one();
            lock.lock();
        }
    }

    const std::size_t m_count;
    const Work m_work;
    const std::atomic<int>* m_runFlag;
    const bool m_consumerHelps;
    std::size_t m_window = 1;

    std::mutex m_mutex;
    std::condition_variable m_workCv;
    std::condition_variable m_doneCv;
    std::vector<Slot> m_slots;
    std::size_t m_next = 0;
    std::size_t m_consumed = 0;
    bool m_cancel = false;
    static constexpr std::size_t kNobody = std::numeric_limits<std::size_t>::max();
    std::size_t m_waitingFor = kNobody; // the item the consumer waits for
    // Items from here on will not be taken: none is started, those in
    // progress are given up. Written under the mutex, read by the work too.
    std::atomic<std::size_t> m_abandonFrom{std::numeric_limits<std::size_t>::max()};
    std::vector<std::thread> m_threads;
};

} // namespace velmora
