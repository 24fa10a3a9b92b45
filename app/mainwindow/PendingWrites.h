#pragma once

// Writes of operator files that are under way on other threads: an export (through a check), a
// capture that the device library is still saving. The exit path lets them finish (within a
// bound) before it ends the process, so that exit never leaves a half-written file.
//
// Threads: setRunning, addCheck, removeCheck and isBusy from any thread; waitUntilIdle on the GUI
// thread (it delivers the thread's queued events while it waits, so that answers coming back from
// worker threads can end a write) or on any other thread (it only sleeps between looks).

#include <functional>

namespace PendingWrites {

enum class Kind { Capture };

// Marks a write of this kind as running or over. A capture is running from its request until the
// library's answer for it arrives, whatever that answer says.
void setRunning(Kind kind, bool running);

// A condition that reports a running write (for example a worker thread that is running); the id
// removes it again.
int addCheck(std::function<bool()> busy);
void removeCheck(int id);

bool isBusy();

// Waits until nothing is busy or `timeoutMs` milliseconds have passed; true when nothing is busy.
bool waitUntilIdle(int timeoutMs);

} // namespace PendingWrites
