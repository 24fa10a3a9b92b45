#include "capture/platform/Faults.h"

#include <mutex>

namespace vcap {
namespace {

struct Slot
{
    int skip = 0;
    int times = 0; // < 0: always
    int calls = 0;
};

std::mutex g_mutex;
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
}

bool Faults::hit(FaultStep step)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot& s = g_slots[int(step)];
    ++s.calls;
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

} // namespace vcap
