#pragma once

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <sched.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

// Runs job(0) ... job(count - 1) on a private pool of `ahead` threads, at most `ahead` entries
// in front of the one the caller is at, and hands the results back in order. The exports use it
// to read and scale the next pictures on other cores while the current one is written; `ahead`
// bounds the pictures held in memory at once.
//
// Threads: one caller thread uses the object; job runs on the pool's threads and must not touch
// anything the caller changes meanwhile. The destructor waits for jobs still running.
template <class T>
class OrderedPrefetch
{
public:
    OrderedPrefetch(int count, int ahead, std::function<T(int)> job)
        : m_job(std::move(job))
        , m_count(count)
        , m_ahead(ahead)
        , m_futures(size_t(count))
        , m_results(size_t(count))
    {
        if (m_ahead > 0)
            m_pool.setMaxThreadCount(m_ahead);
    }

    ~OrderedPrefetch() { m_pool.waitForDone(); }

    OrderedPrefetch(const OrderedPrefetch&) = delete;
    OrderedPrefetch& operator=(const OrderedPrefetch&) = delete;

    // Result of entry i, waiting for it; entries in front of it are started meanwhile.
    T& at(int i)
    {
        startUpTo(i + m_ahead);
        std::optional<T>& result = m_results[size_t(i)];
        if (!result) {
            if (m_ahead > 0)
                result = m_futures[size_t(i)].get();
            else
                result = m_job(i);
        }
        return *result;
    }

    // Frees a result the caller no longer needs.
    void release(int i) { m_results[size_t(i)].reset(); }

    // Pool size for this process: the cores it may run on, less the caller's, at most `limit`.
    static int defaultAhead(int limit = 3)
    {
        return qBound(0, usableCores() - 1, limit);
    }

    // Cores this process may run on (taskset and cgroup CPU sets narrow it).
    static int usableCores()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
            return CPU_COUNT(&set);
        return QThread::idealThreadCount();
    }

private:
    void startUpTo(int last)
    {
        if (m_ahead <= 0)
            return;
        while (m_started < m_count && m_started <= last) {
            const int i = m_started++;
            auto task = std::make_shared<std::packaged_task<T()>>([this, i]() { return m_job(i); });
            m_futures[size_t(i)] = task->get_future();
            m_pool.start(QRunnable::create([task]() { (*task)(); }));
        }
    }

    std::function<T(int)> m_job;
    int m_count;
    int m_ahead;
    int m_started = 0;
    QThreadPool m_pool;
    std::vector<std::future<T>> m_futures;
    std::vector<std::optional<T>> m_results;
};
