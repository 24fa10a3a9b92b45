/*
 * Keeps one slot per step in a global table behind one mutex: inject and hold arm a slot, hit
 * counts each call and decides whether it fails, and one condition variable wakes both waiting
 * tests and held threads.
 */
#include "capture/platform/Faults.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vcap {
namespace {

struct Slot
{
    int skip = 0;
    // Failures still to come; zero means disarmed.
    int times = 0; // < 0: always
    int calls = 0;
    bool holdArmed = false;
    int holdSkip = 0;
    bool held = false;
};

std::mutex g_mutex;
// Signals a thread arriving at a hold and a hold being released.
std::condition_variable g_holds;
Slot g_slots[int(FaultStep::Count)];

} // namespace

void Faults::inject(FaultStep step, int times, int skip)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot& s = g_slots[int(step)];
    s.skip = skip;
    s.times = times;
}

void Faults::clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Slot& s : g_slots)
        s = Slot{};
    g_holds.notify_all();
}

bool Faults::hit(FaultStep step)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    Slot& s = g_slots[int(step)];
    // Counted before any hold or skip, so calls() includes calls that passed.
    ++s.calls;
    if (s.holdArmed) {
        if (s.holdSkip > 0) {
            --s.holdSkip;
        } else {
            s.holdArmed = false;
            s.held = true;
            g_holds.notify_all();
            // Waits with the mutex released until release or clear sets held false.
            g_holds.wait(lock, [&s] { return !s.held; });
        }
    }
    // For inject(step, 2, 1): the first call is skipped, the second and third fail, and the fourth
    // passes; negative times is never decremented.
    if (s.times == 0)
        return false;
    if (s.skip > 0) {
        --s.skip;
        return false;
    }
    if (s.times > 0)
        --s.times;
    return true;
}

int Faults::calls(FaultStep step)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_slots[int(step)].calls;
}

void Faults::hold(FaultStep step, int skip)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot& s = g_slots[int(step)];
    s.holdArmed = true;
    s.holdSkip = skip;
}

bool Faults::waitHeld(FaultStep step, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    const Slot& s = g_slots[int(step)];
    // Returns the predicate's value at the timeout, so a hold reached late still counts.
    return g_holds.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s] { return s.held; });
}

void Faults::release(FaultStep step)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot& s = g_slots[int(step)];
    s.holdArmed = false;
    s.held = false;
    g_holds.notify_all();
}

} // namespace vcap
