#pragma once

// Writes of operator files that run on other threads: an export, a job of the device library's
// capture worker. The exit path lets them finish (within a bound) before it ends the process, so
// that exit never leaves a half-written file, and names those it had to cut short.
//
// Each write is told by a check that reports whether it runs now. A request that only waits for
// something (a capture pending for the camera's first frame) is no write: its check says no.
//
// Threads: addCheck and removeCheck from any thread; isBusy, busyWrites and waitUntilIdle on the
// GUI thread, since the checks look at objects of that thread. waitUntilIdle delivers the thread's
// queued events while it waits, so that answers coming back from worker threads can end a write.

#include <QString>
#include <QStringList>

#include <functional>

namespace PendingWrites {

// A condition that reports a running write, and what it writes (for the log, e.g. "the export");
// the id removes it again.
int addCheck(const QString& what, std::function<bool()> busy);
void removeCheck(int id);

bool isBusy();

// What the checks that report a running write name, in the order they were added.
QStringList busyWrites();

// Waits until nothing is busy or `timeoutMs` milliseconds have passed; true when nothing is busy.
bool waitUntilIdle(int timeoutMs);

} // namespace PendingWrites
