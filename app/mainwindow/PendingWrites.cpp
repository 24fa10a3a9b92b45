/*
 * Keeps the registered write checks in a mutex-guarded map keyed by increasing ids. isBusy and
 * busyWrites call every check under that mutex, and waitUntilIdle polls isBusy until its deadline.
 */
#include "PendingWrites.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Check
{
    QString what;
    std::function<bool()> busy;
};

std::mutex g_mutex;
// By id, so in the order the checks were added.
std::map<int, Check> g_checks;
int g_nextId = 1;

} // namespace

namespace PendingWrites {

int addCheck(const QString& what, std::function<bool()> busy)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const int id = g_nextId++;
    g_checks.emplace(id, Check{what, std::move(busy)});
    return id;
}

void removeCheck(int id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_checks.erase(id);
}

bool isBusy()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Checks run while the mutex is held, so a check must not add or remove checks itself.
    for (const auto& check : g_checks)
        if (check.second.busy())
            return true;
    return false;
}

QStringList busyWrites()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    QStringList names;
    for (const auto& check : g_checks)
        if (check.second.busy())
            names << check.second.what;
    return names;
}

bool waitUntilIdle(int timeoutMs)
{
    // A negative timeout gives a deadline that never expires; with zero, the call returns false at
    // once if anything is busy.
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
