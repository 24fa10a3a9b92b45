#include "PendingWrites.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>

namespace {

// One flag per kind of write.
std::atomic<bool> g_running[1] = {{false}};

std::mutex g_mutex;
std::map<int, std::function<bool()>> g_checks;
int g_nextId = 1;

} // namespace

namespace PendingWrites {

void setRunning(Kind kind, bool running)
{
    g_running[int(kind)].store(running);
}

int addCheck(std::function<bool()> busy)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const int id = g_nextId++;
    g_checks.emplace(id, std::move(busy));
    return id;
}

void removeCheck(int id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_checks.erase(id);
}

bool isBusy()
{
    for (const auto& running : g_running)
        if (running.load())
            return true;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& check : g_checks)
        if (check.second())
            return true;
    return false;
}

bool waitUntilIdle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const bool guiThread = QCoreApplication::instance()
                           && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (isBusy()) {
        if (deadline.hasExpired())
            return false;
        // Look again every 10 ms at most; the bound is the deadline, not the number of looks.
        const int slice = int(qBound<qint64>(1, deadline.remainingTime(), 10));
        if (guiThread)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, slice);
        QThread::msleep(ulong(slice));
    }
    return true;
}

} // namespace PendingWrites
