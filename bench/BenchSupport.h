#pragma once

// Small helpers shared by the benchmarks: timing, statistics and the report line.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/resource.h>

namespace bench {

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the calling thread, in seconds.
inline double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Processor time of the whole process (every thread), in seconds.
inline double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

inline long minorFaults(int who = RUSAGE_THREAD)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_minflt;
}

// Peak resident memory of the process so far, in MB.
inline double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Resident memory now, in MB.
inline double residentMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (4096.0 / (1024 * 1024));
}

// One report line: the project's figure, the baseline, their ratio and the target.
inline void report(const char* what, double project, double baseline, const char* unit, const char* target)
{
    std::printf("%-46s project %9.2f %s  baseline %9.2f %s  ratio %5.2f  (target %s)\n", what, project, unit,
                baseline, unit, baseline > 0 ? project / baseline : 0.0, target);
    std::fflush(stdout);
}

// Handles the GUI thread's events until `done()` holds or the time `until` (bench::now()) has
// come; false on time-out. Between events the thread sleeps, as the program's event loop does: a
// loop that polls without sleeping would take a core from the camera and the capture job, which
// on two cores is half the machine.
template <class Done>
inline bool turnEventLoop(Done done, double until)
{
    QTimer wake; // bounds each wait, so that the time-out is seen
    wake.start(5);
    while (!done()) {
        if (now() >= until)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Turns the event loop until `done()` holds; false when `timeoutSeconds` passed first.
template <class Done>
inline bool waitFor(Done done, double timeoutSeconds = 120)
{
    return turnEventLoop(done, now() + timeoutSeconds);
}

// The monotonic clock in nanoseconds, as another process on the machine reads it too.
inline long long steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keeps the GUI thread's event loop turning for `seconds`.
inline void spin(double seconds)
{
    turnEventLoop([] { return false; }, now() + seconds);
}

} // namespace bench
